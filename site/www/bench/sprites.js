// Sprite pages of the game-speed race (bench/game_race.sh): N sprites move
// over a canvas the size of the view, drawn with canvas 2D or WebGL 2, as a
// browser game draws. Address: /bench/play.html?page=canvas|webgl&n=2000
// (&warm=3&secs=10 seconds of warm-up and of measurement).
//
// What the page reports to the site (/__event names, for the race to read):
//   bench-view-WxH-PAGE       the view's size, once running;
//   bench-nogl                WebGL 2 is not available (the page then stops);
//   bench-start               the warm-up is over and the frames are counted;
//   bench-frames-COUNT-MS     frames drawn over MS milliseconds of measuring;
//   bench-key-KEY-STAMP       a keydown of KEY, stamped with the wall clock in
//                             milliseconds (three decimals), the clock that the
//                             race's key sender stamps its presses with.
(function () {
  'use strict';
  var params = new URLSearchParams(window.location.search);
  var kind = params.get('page') === 'webgl' ? 'webgl' : 'canvas';
  var count = Math.max(1, Math.min(100000, parseInt(params.get('n'), 10) || 2000));
  var warmMs = 1000 * (parseFloat(params.get('warm')) || 3);
  var measureMs = 1000 * (parseFloat(params.get('secs')) || 10);
  var SIZE = 32;
  var KINDS = 4;

  var canvas = document.getElementById('stage');
  var status = document.getElementById('status');

  function report(name) {
    fetch('/__event?name=' + encodeURIComponent(name) + '&t=' + Date.now()).catch(function () {});
  }

  // The wall clock with sub-millisecond steps where the engine offers them.
  function wallNow() {
    if (window.performance && performance.timeOrigin) {
      return performance.timeOrigin + performance.now();
    }
    return Date.now();
  }

  document.addEventListener('keydown', function (event) {
    var stamp = wallNow();
    event.preventDefault();
    var key = /^[a-z0-9]$/i.test(event.key) ? event.key.toLowerCase() : 'other';
    report('bench-key-' + key + '-' + stamp.toFixed(3));
  }, true);

  // The sprite sheet: KINDS shaded balls side by side.
  function makeSheet() {
    var sheet = document.createElement('canvas');
    sheet.width = SIZE * KINDS;
    sheet.height = SIZE;
    var g = sheet.getContext('2d');
    var colours = [['#fff3b0', '#f2a900'], ['#c8f7ff', '#1487c9'], ['#ffd0e0', '#d0246a'], ['#d8ffc8', '#3a9a1a']];
    for (var k = 0; k < KINDS; ++k) {
      var cx = k * SIZE + SIZE / 2;
      var grad = g.createRadialGradient(cx - 5, SIZE / 2 - 5, 2, cx, SIZE / 2, SIZE / 2 - 1);
      grad.addColorStop(0, colours[k][0]);
      grad.addColorStop(1, colours[k][1]);
      g.fillStyle = grad;
      g.beginPath();
      g.arc(cx, SIZE / 2, SIZE / 2 - 1, 0, 2 * Math.PI);
      g.fill();
    }
    return sheet;
  }

  // Positions and speeds (pixels per second) from a fixed seed, so that every
  // peer draws the same scene.
  var seed = 12345;
  function random() {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed / 0x7fffffff;
  }
  var width = 0;
  var height = 0;
  var xs = new Float32Array(count);
  var ys = new Float32Array(count);
  var vxs = new Float32Array(count);
  var vys = new Float32Array(count);
  var kinds = new Uint8Array(count);

  function resize() {
    width = Math.max(1, window.innerWidth);
    height = Math.max(1, window.innerHeight);
    canvas.width = width;
    canvas.height = height;
  }

  function place() {
    for (var i = 0; i < count; ++i) {
      xs[i] = random() * (width - SIZE);
      ys[i] = random() * (height - SIZE);
      var angle = random() * 2 * Math.PI;
      var speed = 60 + random() * 180;
      vxs[i] = Math.cos(angle) * speed;
      vys[i] = Math.sin(angle) * speed;
      kinds[i] = i % KINDS;
    }
  }

  function move(dt) {
    var maxX = width - SIZE;
    var maxY = height - SIZE;
    for (var i = 0; i < count; ++i) {
      var x = xs[i] + vxs[i] * dt;
      var y = ys[i] + vys[i] * dt;
      if (x < 0) { x = -x; vxs[i] = -vxs[i]; } else if (x > maxX) { x = 2 * maxX - x; vxs[i] = -vxs[i]; }
      if (y < 0) { y = -y; vys[i] = -vys[i]; } else if (y > maxY) { y = 2 * maxY - y; vys[i] = -vys[i]; }
      xs[i] = x;
      ys[i] = y;
    }
  }

  function canvasRenderer() {
    var g = canvas.getContext('2d');
    var sheet = makeSheet();
    return function () {
      g.fillStyle = '#0b1020';
      g.fillRect(0, 0, width, height);
      for (var i = 0; i < count; ++i) {
        g.drawImage(sheet, kinds[i] * SIZE, 0, SIZE, SIZE, xs[i], ys[i], SIZE, SIZE);
      }
    };
  }

  function webglRenderer() {
    var gl = canvas.getContext('webgl2', { antialias: false, alpha: false });
    if (!gl) {
      return null;
    }
    var vs = '#version 300 es\n' +
      'in vec2 a_corner; in vec2 a_pos; in float a_kind;\n' +
      'uniform vec2 u_view; out vec2 v_uv;\n' +
      'void main() {\n' +
      '  vec2 p = a_pos + a_corner * ' + SIZE.toFixed(1) + ';\n' +
      '  gl_Position = vec4(p.x / u_view.x * 2.0 - 1.0, 1.0 - p.y / u_view.y * 2.0, 0.0, 1.0);\n' +
      '  v_uv = vec2((a_kind + a_corner.x) / ' + KINDS.toFixed(1) + ', a_corner.y);\n' +
      '}\n';
    var fs = '#version 300 es\nprecision mediump float;\n' +
      'in vec2 v_uv; uniform sampler2D u_sheet; out vec4 colour;\n' +
      'void main() { colour = texture(u_sheet, v_uv); }\n';
    function shader(type, source) {
      var s = gl.createShader(type);
      gl.shaderSource(s, source);
      gl.compileShader(s);
      return s;
    }
    var program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, vs));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, fs));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      return null;
    }
    gl.useProgram(program);

    var vao = gl.createVertexArray();
    gl.bindVertexArray(vao);
    var corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
    var aCorner = gl.getAttribLocation(program, 'a_corner');
    gl.enableVertexAttribArray(aCorner);
    gl.vertexAttribPointer(aCorner, 2, gl.FLOAT, false, 0, 0);

    // One record per sprite: x, y, kind.
    var records = new Float32Array(count * 3);
    var instances = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, instances);
    gl.bufferData(gl.ARRAY_BUFFER, records.byteLength, gl.DYNAMIC_DRAW);
    var aPos = gl.getAttribLocation(program, 'a_pos');
    var aKind = gl.getAttribLocation(program, 'a_kind');
    gl.enableVertexAttribArray(aPos);
    gl.vertexAttribPointer(aPos, 2, gl.FLOAT, false, 12, 0);
    gl.vertexAttribDivisor(aPos, 1);
    gl.enableVertexAttribArray(aKind);
    gl.vertexAttribPointer(aKind, 1, gl.FLOAT, false, 12, 8);
    gl.vertexAttribDivisor(aKind, 1);

    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, makeSheet());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    var uView = gl.getUniformLocation(program, 'u_view');
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    gl.clearColor(0x0b / 255, 0x10 / 255, 0x20 / 255, 1);

    return function () {
      for (var i = 0; i < count; ++i) {
        records[3 * i] = xs[i];
        records[3 * i + 1] = ys[i];
        records[3 * i + 2] = kinds[i];
      }
      gl.viewport(0, 0, width, height);
      gl.uniform2f(uView, width, height);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.bindBuffer(gl.ARRAY_BUFFER, instances);
      gl.bufferSubData(gl.ARRAY_BUFFER, 0, records);
      gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, count);
    };
  }

  resize();
  place();
  window.addEventListener('resize', resize);
  var draw = kind === 'webgl' ? webglRenderer() : canvasRenderer();
  report('bench-view-' + width + 'x' + height + '-' + kind);
  if (!draw) {
    status.textContent = 'WebGL 2 is not available';
    report('bench-nogl');
    return;
  }

  var started = performance.now();
  var last = started;
  var measuring = false;
  var measureStart = 0;
  var frames = 0;
  var done = false;
  var secondStart = started;
  var secondFrames = 0;

  function frame(now) {
    var dt = Math.min(0.1, Math.max(0, (now - last) / 1000));
    last = now;
    move(dt);
    draw();
    ++secondFrames;
    if (now - secondStart >= 1000) {
      status.textContent = kind + ' ' + count + ' sprites, ' +
        (1000 * secondFrames / (now - secondStart)).toFixed(1) + ' fps' + (done ? ' (measured)' : '');
      secondStart = now;
      secondFrames = 0;
    }
    if (!measuring && !done && now - started >= warmMs) {
      measuring = true;
      measureStart = now;
      frames = 0;
      report('bench-start');
    } else if (measuring) {
      ++frames;
      if (now - measureStart >= measureMs) {
        measuring = false;
        done = true;
        report('bench-frames-' + frames + '-' + Math.round(now - measureStart));
      }
    }
    window.requestAnimationFrame(frame);
  }
  window.requestAnimationFrame(frame);
})();
