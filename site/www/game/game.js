// Lumo Starfall: catch the golden stars with the light paddle, dodge the red
// meteors. A missed star or a caught meteor costs a life; hearts give one back.
// The sky speeds up as the score grows.
(function () {
  'use strict';

  var canvas = document.getElementById('sky');
  var ctx = canvas.getContext('2d');
  var player = document.body.getAttribute('data-player') || 'Guest';
  var signedIn = document.body.getAttribute('data-signed-in') === '1';

  var MAX_LIVES = 5;
  var START_LIVES = 3;
  var BEST_KEY = 'lumo.bestScore';

  var width = 0;
  var height = 0;
  var backdrop = [];
  var keys = { left: false, right: false };
  var pointerX = null;

  var game = null;
  var best = readBest();

  function readBest() {
    try {
      return parseInt(window.localStorage.getItem(BEST_KEY), 10) || 0;
    } catch (e) {
      return 0;
    }
  }

  function writeBest(value) {
    try {
      window.localStorage.setItem(BEST_KEY, String(value));
    } catch (e) {
      // Private mode or no storage: the best score lives for this page only.
    }
  }

  function resize() {
    var ratio = window.devicePixelRatio || 1;
    width = window.innerWidth;
    height = window.innerHeight;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    backdrop = [];
    var count = Math.round(width * height / 5000);
    for (var i = 0; i < count; i++) {
      backdrop.push({
        x: Math.random() * width,
        y: Math.random() * height,
        r: Math.random() * 1.3 + 0.2,
        phase: Math.random() * Math.PI * 2,
        depth: Math.random() * 0.8 + 0.2
      });
    }
    if (game) {
      game.paddle.y = height - 48;
      game.paddle.x = Math.min(Math.max(game.paddle.x, game.paddle.w / 2), width - game.paddle.w / 2);
    }
  }

  function newGame(state) {
    return {
      state: state,          // 'title', 'playing', 'paused' or 'over'
      score: 0,
      lives: START_LIVES,
      combo: 0,
      time: 0,
      spawnIn: 0.6,
      items: [],
      sparks: [],
      flash: 0,
      newBest: false,
      paddle: { x: width / 2, y: height - 48, w: 150, h: 14, speed: 900 }
    };
  }

  // Speed grows with the score and, slowly, with time.
  function level() {
    return 1 + Math.floor(game.score / 250);
  }

  function fallSpeed() {
    return 170 + level() * 38 + game.time * 1.5;
  }

  function spawn() {
    var roll = Math.random();
    var kind = 'star';
    if (roll < 0.04 && game.lives < START_LIVES) {
      kind = 'heart';
    } else if (roll < 0.04 + Math.min(0.12 + level() * 0.025, 0.32)) {
      kind = 'meteor';
    } else if (roll > 0.9) {
      kind = 'bigstar';
    }
    var size = kind === 'bigstar' ? 22 : kind === 'meteor' ? 16 : 14;
    game.items.push({
      kind: kind,
      x: size + Math.random() * (width - size * 2),
      y: -size,
      size: size,
      vy: fallSpeed() * (0.8 + Math.random() * 0.4) * (kind === 'bigstar' ? 1.2 : 1),
      vx: (Math.random() - 0.5) * 60,
      spin: Math.random() * Math.PI,
      spinRate: (Math.random() - 0.5) * 4
    });
    game.spawnIn = Math.max(0.18, 0.85 - level() * 0.06) * (0.6 + Math.random() * 0.8);
  }

  function burst(x, y, colour, count) {
    for (var i = 0; i < count; i++) {
      var angle = Math.random() * Math.PI * 2;
      var speed = 80 + Math.random() * 220;
      game.sparks.push({
        x: x, y: y,
        vx: Math.cos(angle) * speed, vy: Math.sin(angle) * speed - 80,
        life: 0.5 + Math.random() * 0.4, age: 0, colour: colour
      });
    }
  }

  function loseLife() {
    game.lives -= 1;
    game.combo = 0;
    game.flash = 0.35;
    if (game.lives <= 0) {
      game.state = 'over';
      if (game.score > best) {
        best = game.score;
        game.newBest = true;
        writeBest(best);
      }
    }
  }

  function catchItem(item) {
    if (item.kind === 'meteor') {
      burst(item.x, item.y, '#ff6b8b', 24);
      loseLife();
      return;
    }
    if (item.kind === 'heart') {
      game.lives = Math.min(MAX_LIVES, game.lives + 1);
      burst(item.x, item.y, '#ff9ec0', 18);
      return;
    }
    game.combo += 1;
    var points = (item.kind === 'bigstar' ? 25 : 10) * Math.min(1 + Math.floor(game.combo / 5), 4);
    game.score += points;
    burst(item.x, item.y, item.kind === 'bigstar' ? '#fff3b0' : '#ffd56b', item.kind === 'bigstar' ? 22 : 12);
  }

  function update(dt) {
    for (var b = 0; b < backdrop.length; b++) {
      var dot = backdrop[b];
      dot.y += dot.depth * 12 * dt * (game.state === 'playing' ? level() : 1);
      if (dot.y > height) {
        dot.y -= height;
        dot.x = Math.random() * width;
      }
    }
    updateSparks(dt);
    if (game.state !== 'playing') {
      return;
    }
    game.time += dt;
    game.flash = Math.max(0, game.flash - dt);

    var paddle = game.paddle;
    if (keys.left !== keys.right) {
      paddle.x += (keys.right ? 1 : -1) * paddle.speed * dt;
      pointerX = null;
    } else if (pointerX !== null) {
      paddle.x += (pointerX - paddle.x) * Math.min(1, dt * 18);
    }
    paddle.w = Math.max(100, 150 - level() * 4);
    paddle.x = Math.min(Math.max(paddle.x, paddle.w / 2), width - paddle.w / 2);

    game.spawnIn -= dt;
    if (game.spawnIn <= 0) {
      spawn();
    }

    var kept = [];
    for (var i = 0; i < game.items.length; i++) {
      var item = game.items[i];
      item.y += item.vy * dt;
      item.x += item.vx * dt;
      item.spin += item.spinRate * dt;
      if (item.x < item.size || item.x > width - item.size) {
        item.vx = -item.vx;
      }
      var hitsPaddle = item.y + item.size >= paddle.y && item.y - item.size <= paddle.y + paddle.h &&
        Math.abs(item.x - paddle.x) <= paddle.w / 2 + item.size * 0.6;
      if (hitsPaddle) {
        catchItem(item);
        if (game.state !== 'playing') {
          return;
        }
      } else if (item.y - item.size > height) {
        if (item.kind === 'star' || item.kind === 'bigstar') {
          loseLife();
          if (game.state !== 'playing') {
            return;
          }
        }
      } else {
        kept.push(item);
      }
    }
    game.items = kept;
  }

  function updateSparks(dt) {
    var kept = [];
    for (var i = 0; i < game.sparks.length; i++) {
      var spark = game.sparks[i];
      spark.age += dt;
      spark.x += spark.vx * dt;
      spark.y += spark.vy * dt;
      spark.vy += 400 * dt;
      if (spark.age < spark.life) {
        kept.push(spark);
      }
    }
    game.sparks = kept;
  }

  // Drawing -------------------------------------------------------------

  function starPath(x, y, outer, inner, rotation) {
    ctx.beginPath();
    for (var i = 0; i < 10; i++) {
      var radius = i % 2 === 0 ? outer : inner;
      var angle = rotation - Math.PI / 2 + i * Math.PI / 5;
      ctx.lineTo(x + Math.cos(angle) * radius, y + Math.sin(angle) * radius);
    }
    ctx.closePath();
  }

  function heartPath(x, y, s) {
    ctx.beginPath();
    ctx.moveTo(x, y + s * 0.9);
    ctx.bezierCurveTo(x - s * 1.6, y - s * 0.1, x - s * 0.7, y - s * 1.3, x, y - s * 0.4);
    ctx.bezierCurveTo(x + s * 0.7, y - s * 1.3, x + s * 1.6, y - s * 0.1, x, y + s * 0.9);
    ctx.closePath();
  }

  function drawSky(now) {
    var sky = ctx.createLinearGradient(0, 0, 0, height);
    sky.addColorStop(0, '#070b1f');
    sky.addColorStop(0.6, '#111a3d');
    sky.addColorStop(1, '#24306a');
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, width, height);

    var glow = ctx.createRadialGradient(width * 0.8, height * 0.25, 0, width * 0.8, height * 0.25, width * 0.35);
    glow.addColorStop(0, 'rgba(140, 90, 255, 0.18)');
    glow.addColorStop(1, 'rgba(140, 90, 255, 0)');
    ctx.fillStyle = glow;
    ctx.fillRect(0, 0, width, height);

    for (var i = 0; i < backdrop.length; i++) {
      var dot = backdrop[i];
      ctx.globalAlpha = 0.45 + 0.45 * Math.sin(now / 700 + dot.phase);
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(dot.x, dot.y, dot.r, dot.r);
    }
    ctx.globalAlpha = 1;
  }

  function drawItem(item) {
    ctx.save();
    if (item.kind === 'meteor') {
      var tail = ctx.createLinearGradient(item.x, item.y - item.size * 4, item.x, item.y);
      tail.addColorStop(0, 'rgba(255, 107, 139, 0)');
      tail.addColorStop(1, 'rgba(255, 140, 100, 0.7)');
      ctx.fillStyle = tail;
      ctx.fillRect(item.x - item.size * 0.5, item.y - item.size * 4, item.size, item.size * 4);
      ctx.shadowColor = '#ff6b8b';
      ctx.shadowBlur = 16;
      ctx.fillStyle = '#ff6b6b';
      ctx.beginPath();
      ctx.arc(item.x, item.y, item.size * 0.8, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = '#8a2a3a';
      ctx.beginPath();
      ctx.arc(item.x - item.size * 0.25, item.y - item.size * 0.2, item.size * 0.22, 0, Math.PI * 2);
      ctx.fill();
    } else if (item.kind === 'heart') {
      ctx.shadowColor = '#ff9ec0';
      ctx.shadowBlur = 14;
      ctx.fillStyle = '#ff7aa8';
      heartPath(item.x, item.y, item.size * 0.8);
      ctx.fill();
    } else {
      ctx.shadowColor = '#ffd56b';
      ctx.shadowBlur = item.kind === 'bigstar' ? 24 : 14;
      ctx.fillStyle = item.kind === 'bigstar' ? '#fff3b0' : '#ffd56b';
      starPath(item.x, item.y, item.size, item.size * 0.45, item.spin);
      ctx.fill();
    }
    ctx.restore();
  }

  function drawPaddle() {
    var p = game.paddle;
    ctx.save();
    ctx.shadowColor = '#7fe3ff';
    ctx.shadowBlur = 22;
    var bar = ctx.createLinearGradient(p.x - p.w / 2, 0, p.x + p.w / 2, 0);
    bar.addColorStop(0, '#7fe3ff');
    bar.addColorStop(0.5, '#e2fbff');
    bar.addColorStop(1, '#7fe3ff');
    ctx.fillStyle = bar;
    roundRect(p.x - p.w / 2, p.y, p.w, p.h, p.h / 2);
    ctx.fill();
    ctx.restore();
  }

  function roundRect(x, y, w, h, r) {
    ctx.beginPath();
    ctx.moveTo(x + r, y);
    ctx.arcTo(x + w, y, x + w, y + h, r);
    ctx.arcTo(x + w, y + h, x, y + h, r);
    ctx.arcTo(x, y + h, x, y, r);
    ctx.arcTo(x, y, x + w, y, r);
    ctx.closePath();
  }

  function drawSparks() {
    for (var i = 0; i < game.sparks.length; i++) {
      var spark = game.sparks[i];
      ctx.globalAlpha = Math.max(0, 1 - spark.age / spark.life);
      ctx.fillStyle = spark.colour;
      ctx.fillRect(spark.x - 1.5, spark.y - 1.5, 3, 3);
    }
    ctx.globalAlpha = 1;
  }

  function drawHud() {
    ctx.save();
    ctx.textBaseline = 'top';
    ctx.fillStyle = '#ffffff';
    ctx.font = '700 22px "Noto Sans CJK SC", "Microsoft YaHei", sans-serif';
    ctx.fillText('得分 Score  ' + game.score, 18, 14);
    ctx.font = '15px "Noto Sans CJK SC", "Microsoft YaHei", sans-serif';
    ctx.fillStyle = '#9aa6d1';
    ctx.fillText('最高 Best ' + Math.max(best, game.score) + '    等级 Level ' + level() +
      (game.combo >= 5 ? '    连击 Combo x' + Math.min(1 + Math.floor(game.combo / 5), 4) : ''), 18, 44);
    for (var i = 0; i < MAX_LIVES; i++) {
      ctx.fillStyle = i < game.lives ? '#ff7aa8' : 'rgba(255, 255, 255, 0.15)';
      heartPath(26 + i * 26, 82, 9);
      ctx.fill();
    }
    ctx.restore();
  }

  function drawPanel(title, lines) {
    ctx.save();
    ctx.fillStyle = 'rgba(7, 11, 31, 0.55)';
    ctx.fillRect(0, 0, width, height);
    var boxW = Math.min(560, width - 40);
    var boxH = 100 + lines.length * 30;
    var x = (width - boxW) / 2;
    var y = (height - boxH) / 2;
    ctx.fillStyle = 'rgba(12, 18, 50, 0.92)';
    ctx.strokeStyle = 'rgba(255, 213, 107, 0.6)';
    ctx.lineWidth = 1.5;
    roundRect(x, y, boxW, boxH, 14);
    ctx.fill();
    ctx.stroke();
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    ctx.fillStyle = '#ffd56b';
    ctx.font = '700 34px "Noto Sans CJK SC", "Microsoft YaHei", sans-serif';
    ctx.fillText(title, width / 2, y + 26);
    ctx.font = '17px "Noto Sans CJK SC", "Microsoft YaHei", sans-serif';
    ctx.fillStyle = '#e8ecff';
    for (var i = 0; i < lines.length; i++) {
      ctx.fillText(lines[i], width / 2, y + 82 + i * 30);
    }
    ctx.restore();
  }

  function draw(now) {
    drawSky(now);
    for (var i = 0; i < game.items.length; i++) {
      drawItem(game.items[i]);
    }
    drawSparks();
    drawPaddle();
    drawHud();
    if (game.flash > 0) {
      ctx.fillStyle = 'rgba(255, 80, 110, ' + (game.flash * 0.6) + ')';
      ctx.fillRect(0, 0, width, height);
    }
    if (game.state === 'title') {
      drawPanel('星落 Lumo Starfall', [
        '欢迎，' + player + '！ Welcome, ' + player + '!',
        '方向键或鼠标移动光之板 · Arrow keys or mouse move the paddle',
        '接住金色流星，避开红色陨石 · Catch gold stars, dodge red meteors',
        '按回车或点击开始 · Press Enter or click to start'
      ]);
    } else if (game.state === 'paused') {
      drawPanel('暂停 Paused', ['按空格、P 或点击继续 · Space, P or click to resume']);
    } else if (game.state === 'over') {
      drawPanel('游戏结束 Game over', [
        player + '，得分 ' + game.score + ' · Score ' + game.score,
        game.newBest ? '新纪录！ New best score!' : '最高 Best ' + best,
        '按回车或点击重新开始 · Press Enter or click to restart'
      ]);
    }
  }

  // Input and main loop --------------------------------------------------

  function start() {
    game = newGame('playing');
  }

  function togglePause() {
    if (game.state === 'playing') {
      game.state = 'paused';
    } else if (game.state === 'paused') {
      game.state = 'playing';
    }
  }

  // The key's name as current engines give it; the engine of the Windows
  // edition's control names the arrows "Left" and "Right" and the space bar
  // "Spacebar".
  var OLD_KEY_NAMES = { Left: 'ArrowLeft', Right: 'ArrowRight', Spacebar: ' ' };
  function keyName(event) {
    return OLD_KEY_NAMES[event.key] || event.key;
  }

  window.addEventListener('keydown', function (event) {
    var key = keyName(event);
    if (key === 'ArrowLeft' || key === 'a' || key === 'A') {
      keys.left = true;
    } else if (key === 'ArrowRight' || key === 'd' || key === 'D') {
      keys.right = true;
    } else if (key === 'Enter') {
      if (game.state === 'title' || game.state === 'over') {
        start();
      } else if (game.state === 'paused') {
        game.state = 'playing';
      }
    } else if (key === ' ' || key === 'p' || key === 'P') {
      togglePause();
    } else {
      return;
    }
    event.preventDefault();
  });

  window.addEventListener('keyup', function (event) {
    var key = keyName(event);
    if (key === 'ArrowLeft' || key === 'a' || key === 'A') {
      keys.left = false;
    } else if (key === 'ArrowRight' || key === 'd' || key === 'D') {
      keys.right = false;
    }
  });

  canvas.addEventListener('mousemove', function (event) {
    pointerX = event.clientX;
  });

  canvas.addEventListener('touchmove', function (event) {
    if (event.touches.length) {
      pointerX = event.touches[0].clientX;
      event.preventDefault();
    }
  }, { passive: false });

  canvas.addEventListener('mousedown', function (event) {
    pointerX = event.clientX;
    if (game.state === 'title' || game.state === 'over') {
      start();
    } else if (game.state === 'paused') {
      game.state = 'playing';
    }
  });

  window.addEventListener('blur', function () {
    keys.left = keys.right = false;
    if (game.state === 'playing') {
      game.state = 'paused';
    }
  });

  window.addEventListener('resize', resize);

  // The loop runs while the game is played and for a few seconds after
  // anything happens; a title, pause or game-over screen left alone stops
  // drawing, so an idle game window costs no processor time. Input wakes it.
  var IDLE_AFTER_MS = 3000;
  var last = performance.now();
  var activeAt = last;
  var running = false;
  function frame(now) {
    // A long gap (tab hidden, window dragged) must not teleport everything.
    var dt = Math.min(0.05, Math.max(0, (now - last) / 1000));
    last = now;
    update(dt);
    draw(now);
    if (game.state === 'playing' || game.sparks.length) {
      activeAt = now;
    }
    if (now - activeAt > IDLE_AFTER_MS) {
      running = false;
      return;
    }
    window.requestAnimationFrame(frame);
  }
  function wake() {
    activeAt = performance.now();
    if (!running) {
      running = true;
      last = activeAt;
      window.requestAnimationFrame(frame);
    }
  }
  ['keydown', 'keyup', 'mousedown', 'mousemove', 'touchstart', 'touchmove', 'resize', 'blur', 'focus']
    .forEach(function (name) { window.addEventListener(name, wake, true); });

  resize();
  game = newGame('title');
  wake();

  // What the page reports to the site on each load: who it plays for (the
  // login cookie), and whether the mark it keeps in local storage was there
  // already. Clearing the browser cache must keep both.
  var MARK_KEY = 'lumo.mark';

  // A plain request: fetch is missing in some engines the page may run in
  // (the Windows edition's control).
  function report(name) {
    var request = new XMLHttpRequest();
    request.open('GET', '/__event?name=' + encodeURIComponent(name) + '&t=' + Date.now());
    request.send();
  }

  function reportPlayer() {
    if (!signedIn) {
      report('game-guest');
      return;
    }
    // Event names take letters, digits, '.', '_' and '-' only.
    report('game-player-' + (player.replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 40) || '_'));
  }

  function reportMark() {
    var mark = null;
    var fresh = false;
    try {
      mark = window.localStorage.getItem(MARK_KEY);
      if (!/^[a-z0-9]{8}$/.test(mark || '')) {
        mark = '';
        while (mark.length < 8) {
          mark += Math.floor(Math.random() * 36).toString(36);
        }
        window.localStorage.setItem(MARK_KEY, mark);
        fresh = true;
      }
    } catch (e) {
      report('game-storage-none');
      return;
    }
    report('game-storage-' + (fresh ? 'new-' : 'kept-') + mark);
  }

  // The page's CSS viewport and pixel ratio, as game-view-<when>-<width>x<height>-dpr<ratio>
  // (the ratio's dot becomes "_").
  function reportView(when) {
    var ratio = String(window.devicePixelRatio).replace('.', '_');
    report('game-view-' + when + '-' + window.innerWidth + 'x' + window.innerHeight + '-dpr' + ratio);
  }
  window.addEventListener('resize', function () {
    reportView('resize');
  });

  window.addEventListener('load', function () {
    reportView('load');
    reportPlayer();
    reportMark();
    report('game-loaded');
  });
})();
