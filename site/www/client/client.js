// Login page of the launcher. The form is posted with fetch; on success the
// page goes to the address the server answers, which carries the marker that
// makes the launcher open the game window.
(function () {
  'use strict';
  var form = document.getElementById('login');
  var userField = document.getElementById('username');
  var passField = document.getElementById('password');
  var remember = document.getElementById('remember');
  var errorBox = document.getElementById('error');
  var submit = document.getElementById('submit');
  var busy = false;
  var REMEMBER_KEY = 'lumo.rememberedUser';

  function showError(text) {
    errorBox.textContent = text;
  }

  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;
    }
  }

  function restoreUser() {
    var store = storage();
    var saved = store && store.getItem(REMEMBER_KEY);
    if (saved) {
      userField.value = saved;
      remember.checked = true;
      passField.focus();
    }
  }

  function saveUser(name) {
    var store = storage();
    if (!store) {
      return;
    }
    if (remember.checked) {
      store.setItem(REMEMBER_KEY, name);
    } else {
      store.removeItem(REMEMBER_KEY);
    }
  }

  function logIn() {
    if (busy) {
      return;
    }
    var name = userField.value.trim();
    if (!name) {
      userField.classList.add('bad');
      showError('请输入用户名 / Please enter your user name');
      userField.focus();
      return;
    }
    userField.classList.remove('bad');
    showError('');
    busy = true;
    submit.disabled = true;
    var body = new URLSearchParams();
    body.set('username', name);
    body.set('password', passField.value);
    if (remember.checked) {
      body.set('remember', '1');
    }
    fetch('/client/login', {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: body.toString()
    }).then(function (response) {
      return response.json().catch(function () {
        return { ok: false };
      });
    }).then(function (answer) {
      if (answer && answer.ok && typeof answer.next === 'string') {
        saveUser(name);
        location.href = answer.next;
        return;
      }
      showError((answer && answer.error) || '登录失败 / Login failed');
      busy = false;
      submit.disabled = false;
    }).catch(function () {
      showError('无法连接服务器 / Cannot reach the server');
      busy = false;
      submit.disabled = false;
    });
  }

  form.addEventListener('submit', function (event) {
    event.preventDefault();
    logIn();
  });
  passField.addEventListener('keydown', function (event) {
    if (event.key === 'Enter') {
      event.preventDefault();
      logIn();
    }
  });
  userField.addEventListener('input', function () {
    if (userField.value.trim()) {
      userField.classList.remove('bad');
      showError('');
    }
  });

  // The page's CSS viewport and pixel ratio go to the site on load and on
  // each resize, as login-view-<when>-<width>x<height>-dpr<ratio>; the
  // ratio's dot becomes "_" (1.25 -> 1_25).
  function reportView(when) {
    var ratio = String(window.devicePixelRatio).replace('.', '_');
    var name = 'login-view-' + when + '-' + window.innerWidth + 'x' + window.innerHeight + '-dpr' + ratio;
    fetch('/__event?name=' + name + '&t=' + Date.now()).catch(function () {});
  }

  restoreUser();
  window.addEventListener('load', function () {
    reportView('load');
    fetch('/__event?name=login-loaded&t=' + Date.now()).catch(function () {});
  });
  window.addEventListener('resize', function () {
    reportView('resize');
  });
})();
