'use strict';
// The phone page: pairs once with the computer's code, then polls the list
// and sends the user's actions. Talks only to the server it came from.
(() => {
  const $ = (id) => document.getElementById(id);
  const KEY = 'tov-token';
  const state = { texts: {}, language: 'en', token: null, filter: 'all', data: null, failures: 0, file: null, rows: new Map(), timer: 0 };
  try { state.token = localStorage.getItem(KEY); } catch (e) { state.token = null; }

  // `fallback`: the text when the map has none (else the key itself).
  const t = (key, args, fallback) => {
    let text = Object.prototype.hasOwnProperty.call(state.texts, key) ? state.texts[key] : fallback !== undefined ? fallback : key;
    if (args) text = text.replace(/\{(\w+)\}/g, (m, name) => (name in args ? String(args[name]) : m));
    return text;
  };
  const fixed = (n, digits) => {
    try { return new Intl.NumberFormat(state.language + '-u-nu-latn', { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(n); }
    catch (e) { return n.toFixed(digits); }
  };
  const unit = (pattern, n) => t('unit:' + pattern, { n }, pattern);
  const size = (bytes) => {
    if (bytes === null || bytes === undefined) return '?';
    if (bytes < 1048576) return unit('{n} KB', fixed(bytes / 1024, bytes < 10240 ? 1 : 0));
    if (bytes < 1073741824) return unit('{n} MB', fixed(bytes / 1048576, 1));
    return unit('{n} GB', fixed(bytes / 1073741824, 2));
  };
  const speed = (bps) => (bps < 1048576 ? unit('{n} KB/sec', fixed(bps / 1024, 1)) : unit('{n} MB/sec', fixed(bps / 1048576, 1)));

  async function ask(path, body, raw) {
    // null: a POST without a body.
    const options = { method: body !== undefined ? 'POST' : 'GET', cache: 'no-store', credentials: 'omit', headers: {} };
    if (state.token && path !== 'api/texts') options.headers.Authorization = 'Bearer ' + state.token;
    if (body !== undefined && body !== null && !raw) { options.headers['Content-Type'] = 'application/json'; options.body = JSON.stringify(body); }
    if (raw) { options.headers['Content-Type'] = 'application/x-bittorrent'; options.body = body; }
    const response = await fetch(path, options);
    let json = null;
    try { json = await response.json(); } catch (e) { json = null; }
    if (response.status === 401) { signOut(); throw Object.assign(new Error('not-paired'), { code: 'not-paired', body: json }); }
    if (response.status < 200 || response.status > 299 || (json && json.error)) {
      const code = (json && json.code) || String(response.status);
      throw Object.assign(new Error(code), { code, body: json });
    }
    return json || {};
  }

  function translatePage() {
    document.querySelectorAll('[data-t]').forEach((el) => { el.textContent = t(el.dataset.t); });
    document.querySelectorAll('[data-t-label]').forEach((el) => { el.setAttribute('aria-label', t(el.dataset.tLabel)); el.title = t(el.dataset.tLabel); });
    document.querySelectorAll('[data-t-placeholder]').forEach((el) => { el.placeholder = t(el.dataset.tPlaceholder); });
  }

  let toastTimer = 0;
  function toast(text, error) {
    const el = $('toast');
    el.textContent = text; el.className = error ? 'error' : ''; el.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { el.hidden = true; }, error ? 6000 : 3000);
  }

  function guessName() {
    const ua = navigator.userAgent;
    const table = [['iPhone', 'iPhone'], ['iPad', 'iPad'], ['Android', 'Android'], ['Windows', 'Windows'], ['Mac OS X', 'Mac'], ['Macintosh', 'Mac'], ['CrOS', 'ChromeOS'], ['Linux', 'Linux']];
    for (const [needle, name] of table) if (ua.includes(needle)) return name;
    return '';
  }

  function showPair() {
    clearTimeout(state.timer);
    $('main').hidden = true; $('menu').hidden = true; $('summary').textContent = ''; $('pair').hidden = false;
    if (!$('name').value) $('name').value = guessName();
    const match = /^#pair=(\d{8})$/.exec(location.hash);
    if (match) {
      $('code').value = match[1].slice(0, 4) + ' ' + match[1].slice(4);
      history.replaceState(null, '', location.pathname + location.search);
    }
    ($('code').value ? $('name') : $('code')).focus();
  }

  function signOut() {
    state.token = null;
    try { localStorage.removeItem(KEY); } catch (e) { /* this visit only */ }
    showPair();
  }

  function showMain() {
    $('pair').hidden = true; $('main').hidden = false; $('menu').hidden = false;
    refresh();
  }

  function schedule() {
    clearTimeout(state.timer);
    if (document.hidden || !state.token) return;
    const wait = state.failures ? Math.min(1500 * (state.failures + 1), 10000) : 1500;
    state.timer = setTimeout(refresh, wait);
  }

  async function refresh() {
    try {
      state.data = await ask('api/list');
      state.failures = 0; $('offline').hidden = true;
      render();
    } catch (e) {
      if (e.code === 'not-paired') return;
      state.failures += 1; $('offline').hidden = false;
    }
    schedule();
  }

  function fillSelect(select, options) {
    const key = JSON.stringify(options);
    if (select.dataset.key === key) return;
    const chosen = select.value;
    select.replaceChildren(...options.map(([value, label]) => { const o = document.createElement('option'); o.value = value; o.textContent = label; return o; }));
    if (options.some(([value]) => value === chosen)) select.value = chosen;
    select.dataset.key = key;
  }

  function render() {
    const data = state.data || {};
    const downloads = data.downloads || [];
    const parts = [];
    if (downloads.some((d) => d.status === 'Downloading') && data.speed !== undefined) parts.push(speed(data.speed));
    if (data.free !== undefined && data.free !== null) parts.push(t('{size} free', { size: size(data.free) }));
    $('summary').textContent = parts.join(' · ');
    fillSelect($('category'), [['', t('Automatic (by file type)')]].concat((data.categories || []).map((c) => [c.key, t(c.name)])));
    fillSelect($('when'), [['', t('Start now')]].concat((data.queues || []).map((q) => [q.name, t('Wait in {queue}', { queue: t(q.name) })])));
    $('queues').replaceChildren(...(data.queues || []).map((q) => {
      const chip = document.createElement('span');
      chip.className = q.running ? 'chip running' : 'chip';
      chip.append(t(q.name) + ' (' + (q.ids || []).length + ')');
      const button = document.createElement('button');
      button.textContent = t(q.running ? 'Stop' : 'Start');
      button.addEventListener('click', () => ask('api/queue', { name: q.name, start: !q.running }).catch(() => toast(t('TOV could not do it.'), true)).then(refresh));
      chip.append(button);
      return chip;
    }));
    const shown = downloads.filter((d) => state.filter === 'all' || (state.filter === 'done') === (d.status === 'Complete'));
    const keep = new Set();
    const list = $('list');
    for (const d of shown) {
      keep.add(d.id);
      let row = state.rows.get(d.id);
      if (!row) { row = $('item').content.firstElementChild.cloneNode(true); state.rows.set(d.id, row); bindRow(row); }
      row.download = d;
      updateRow(row, d);
      list.appendChild(row);
    }
    for (const [id, row] of state.rows) if (!keep.has(id)) { row.remove(); state.rows.delete(id); }
    $('empty').hidden = shown.length > 0;
  }

  function updateRow(row, d) {
    const complete = d.status === 'Complete';
    const percent = complete && !d.size ? 100 : d.size ? Math.min(100, (100 * d.downloaded) / d.size) : 0;
    row.querySelector('.file').textContent = d.file;
    const st = row.querySelector('.state'); st.textContent = t(d.status); st.className = 'state ' + d.status;
    row.querySelector('.track').hidden = complete;
    row.querySelector('.fill').style.width = percent + '%';
    let detail;
    if (complete) detail = size(d.size || d.downloaded);
    else if (d.size) detail = fixed(percent, 1) + '% · ' + t('{done} of {size}', { done: size(d.downloaded), size: size(d.size) });
    else detail = size(d.downloaded);
    if (d.status === 'Downloading' && d.speed) detail += ' · ' + speed(d.speed);
    row.querySelector('.detail').textContent = detail;
    const toggle = row.querySelector('.toggle');
    toggle.textContent = t(d.status === 'Downloading' ? 'Pause' : 'Start'); toggle.hidden = complete;
    row.querySelector('.error').textContent = d.error || '';
  }

  function bindRow(row) {
    row.querySelector('.toggle').addEventListener('click', () => {
      const d = row.download;
      ask('api/act', { action: d.status === 'Downloading' ? 'pause' : 'start', ids: [d.id] }).catch(() => toast(t('TOV could not do it.'), true)).then(refresh);
    });
    row.querySelector('.remove').addEventListener('click', () => confirmRemove(row.download));
  }

  function confirmRemove(d) {
    const dialog = $('confirm');
    $('confirm-text').textContent = t('Remove {name} from the list?', { name: d.file });
    $('confirm-file').checked = false;
    dialog.showModal();
    $('confirm-cancel').onclick = () => dialog.close();
    $('confirm-ok').onclick = async () => {
      dialog.close();
      try {
        if (d.status === 'Downloading') await ask('api/act', { action: 'pause', ids: [d.id] });
        const answer = await ask('api/act', { action: $('confirm-file').checked ? 'delete' : 'remove', ids: [d.id] });
        if (answer.skipped && answer.skipped.length) toast(t('TOV could not do it.'), true);
      } catch (e) { toast(t('TOV could not do it.'), true); }
      refresh();
    };
  }

  $('pair-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    $('pair-error').textContent = '';
    try {
      const answer = await ask('api/pair', { code: $('code').value, name: $('name').value });
      state.token = answer.token;
      try { localStorage.setItem(KEY, answer.token); } catch (e) { /* this visit only */ }
      $('code').value = '';
      showMain();
    } catch (e) {
      const body = e.body || {};
      let text;
      if (e.code === 'wrong-code') text = body.left > 0 ? t('Wrong code. Tries left: {n}', { n: body.left }) : t('Wrong code. Show a new code in TOV and try again.');
      else if (e.code === 'no-code') text = t('TOV shows no code now. Click Pair a device there first.');
      else if (e.code === 'too-soon') text = t('Wait a moment, then try again.');
      else text = t('TOV does not answer. Check that it is running and on the same network.');
      $('pair-error').textContent = text;
    }
  });

  $('file').addEventListener('change', () => {
    const file = $('file').files[0] || null;
    if (file && file.size > 10485760) { toast(t('This file is too large to be a torrent.'), true); $('file').value = ''; state.file = null; $('file-name').textContent = ''; return; }
    state.file = file;
    if (file) $('url').value = '';
    $('file-name').textContent = file ? file.name : '';
  });
  $('url').addEventListener('input', () => { state.file = null; $('file').value = ''; $('file-name').textContent = ''; });

  $('add').addEventListener('submit', async (event) => {
    event.preventDefault();
    const url = $('url').value.trim();
    if (!url && !state.file) { $('url').focus(); return; }
    const button = $('add').querySelector('button[type=submit]');
    button.disabled = true;
    const category = $('category').value; const queue = $('when').value; const start = queue === '';
    try {
      let answer;
      if (state.file) {
        const query = new URLSearchParams({ category, queue, start: String(start) });
        answer = await ask('api/torrent?' + query, await state.file.arrayBuffer(), true);
      } else {
        answer = await ask('api/add', { url, category, queue, start });
      }
      toast(answer.pending ? t('Added. TOV is reading the torrent: it joins the list in a moment.') : t('Added.'));
      $('url').value = ''; state.file = null; $('file').value = ''; $('file-name').textContent = '';
    } catch (e) {
      if (e.code === 'unsupported') toast(t('TOV cannot download this address.'), true);
      else if (e.code === 'not-a-torrent') toast(t('This is not a torrent file.'), true);
      else if (e.code === 'unsafe-name' && e.body && e.body.error) toast(e.body.error, true);
      else if (e.code !== 'not-paired') toast(t('TOV could not add it.'), true);
    }
    button.disabled = false;
    refresh();
  });

  document.querySelectorAll('.tabs [data-filter]').forEach((tab) => tab.addEventListener('click', () => {
    state.filter = tab.dataset.filter;
    document.querySelectorAll('.tabs [data-filter]').forEach((other) => other.setAttribute('aria-selected', String(other === tab)));
    render();
  }));

  $('menu').addEventListener('click', (event) => {
    event.stopPropagation();
    const open = $('menu-list').hidden;
    $('menu-list').hidden = !open; $('menu').setAttribute('aria-expanded', String(open));
  });
  document.addEventListener('click', () => { $('menu-list').hidden = true; $('menu').setAttribute('aria-expanded', 'false'); });
  $('forget').addEventListener('click', async () => {
    if (!confirm(t('Forget this device? It needs a new code to connect again.'))) return;
    try { await ask('api/forget', null); } catch (e) { /* signed out all the same */ }
    signOut();
  });

  document.addEventListener('visibilitychange', () => { if (document.hidden) clearTimeout(state.timer); else if (state.token) refresh(); });

  async function start() {
    const languages = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en']).join(',');
    try {
      const answer = await ask('api/texts?lang=' + encodeURIComponent(languages));
      state.texts = answer.texts || {}; state.language = answer.lang || 'en';
      document.documentElement.lang = state.language;
      document.documentElement.dir = answer.rtl ? 'rtl' : 'ltr';
    } catch (e) { /* English stays */ }
    translatePage();
    if (state.token) showMain(); else showPair();
  }
  start();
})();
