// The page: one view per address, drawn from the server's JSON. Every
// text from gpib.ini is set as text, never as markup.

const main = document.getElementById('main');
const banner = document.getElementById('banner');
const RETRY_MS = 2000;

// Elements: el('p', {class: 'x'}, 'text', child...). Strings become text nodes.
function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === false || value === null || value === undefined) continue;
    if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
    else if (name === 'text') node.textContent = value;
    else node.setAttribute(name, value === true ? '' : value);
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    node.append(typeof child === 'string' || typeof child === 'number' ? document.createTextNode(String(child)) : child);
  }
  return node;
}

// The page's own requests: the header no form of another site can send.
async function api(path, body) {
  const options = { headers: { 'X-Qor488cfg-Request': '1' } };
  if (body !== undefined) {
    options.method = 'POST';
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (error) {
    return { ok: false, message: 'the page\'s server does not answer (has it ended?)', gone: true };
  }
  if (response.status === 401) return { ok: false, message: 'this page\'s session has ended: open the address qor488cfg ui printed' };
  const type = response.headers.get('Content-Type') || '';
  if (!type.startsWith('application/json')) return { ok: false, message: (await response.text()).trim() };
  return await response.json();
}

function note(kind, ...lines) {
  return el('div', { class: `note ${kind}`, role: kind === 'bad' ? 'alert' : 'status' }, lines.map((line) => el('p', {}, line)));
}

function showBanner(...nodes) { banner.replaceChildren(...nodes); }

// ---- the views ----

let current = { refresh: null, dirty: false };
let retryTimer = null;
// Each route() starts a new view: an answer that comes back for an older
// one is dropped, never drawn over the view now shown.
let routeGeneration = 0;
const stillShown = (generation) => generation === routeGeneration;

function setTitle(text) {
  document.title = `${text} · Qor-488.2 configuration`;
}

function markNav(view) {
  for (const link of document.querySelectorAll('nav a[data-view]'))
    if (link.dataset.view === view) link.setAttribute('aria-current', 'page'); else link.removeAttribute('aria-current');
}

// A reading refused for the lock is tried again until it is had.
async function read(path, draw) {
  clearTimeout(retryTimer);
  const generation = routeGeneration;
  const view = await api(path);
  if (!stillShown(generation)) return;
  if (view.ok === false) {
    if (view.lock) {
      showBanner(note('warn', `Waiting for the configuration lock: ${view.message}`, `Another program holds it; the page tries again every ${RETRY_MS / 1000} s.`));
      retryTimer = setTimeout(() => read(path, draw), RETRY_MS);
    } else {
      main.replaceChildren(note('bad', view.message));
    }
    return;
  }
  showBanner(view.readOnly ? note('warn', `Read only: ${view.readOnly}.`) : '');
  draw(view);
}

function readOnly(view) { return Boolean(view.readOnly); }

// A table scrolls within its own box on a narrow (or zoomed) window.
function wrap(table) { return el('div', { class: 'table-wrap', tabindex: '0', role: 'region', 'aria-label': 'Table' }, table); }

function yesNo(value) { return el('span', { class: value ? 'yes' : 'no' }, value ? 'yes' : 'no'); }

function drawOverview(view) {
  setTitle('Overview');
  const parts = [el('h1', {}, 'This station')];
  if (view.boards.length === 0) {
    parts.push(el('p', { class: 'empty' }, 'No board is configured on this station.'));
  } else {
    parts.push(el('h2', {}, 'Boards'),
      wrap(el('table', {},
        el('thead', {}, el('tr', {}, ['Board', 'BoardName', 'Board type', 'Address', 'TMO', 'Hardware found', 'Backup'].map((h) => el('th', { scope: 'col' }, h)))),
        el('tbody', {}, view.boards.map((b) => el('tr', {},
          el('td', {}, el('a', { href: `/boards/${b.board}` }, `Board ${b.board}`)),
          el('td', { class: 'text' }, b.name),
          el('td', { class: 'text' }, b.typeName ? `${b.typeName} (${b.type})` : b.type),
          el('td', { class: 'text' }, b.address),
          el('td', {}, b.TMO),
          el('td', {}, yesNo(b.hardwareFound)),
          el('td', {}, yesNo(b.backup))))))));
  }
  if (view.free !== null && !readOnly(view))
    parts.push(el('p', {}, el('button', { type: 'button', onclick: () => go(`/boards/${view.free}`) }, 'Add board'),
      ` Board ${view.free} is the first free one.`));
  parts.push(el('h2', {}, 'Device templates'));
  if (view.devices.length === 0) parts.push(el('p', {}, 'No device template is configured.'));
  else parts.push(wrap(el('table', {},
    el('thead', {}, el('tr', {}, ['Device', 'DeviceName', 'Connect', 'PAD'].map((h) => el('th', { scope: 'col' }, h)))),
    el('tbody', {}, view.devices.map((d) => el('tr', {},
      el('td', {}, el('a', { href: `/devices/${d.device}` }, `Device ${d.device}`)),
      el('td', { class: 'text' }, d.name), el('td', {}, d.Connect), el('td', {}, d.PAD)))))));
  main.replaceChildren(...parts);
}

function control(field, value, disabled) {
  const id = `key-${field.key}`;
  let input;
  if (field.control === 'list') {
    const choices = field.choices.slice();
    // A value the list does not hold (a hand edit) is shown as it is.
    if (!choices.some((c) => c.value === value)) choices.unshift({ value, label: value });
    input = el('select', { id, name: field.key, disabled }, choices.map((c) => {
      const option = el('option', { value: c.value }, c.label);
      option.selected = c.value === value;
      return option;
    }));
  } else {
    input = el('input', { id, name: field.key, type: 'text', disabled, autocomplete: 'off', spellcheck: 'false',
      inputmode: field.control === 'number' ? 'numeric' : null, 'aria-describedby': `hint-${field.key} refusal-${field.key}` });
    input.value = value;
  }
  if (field.control === 'list') input.setAttribute('aria-describedby', `refusal-${field.key}`);
  let hint = null;
  if (field.control === 'number') hint = `${field.low} to ${field.high}`;
  if (field.limit !== undefined) hint = `at most ${field.limit} bytes`;
  return el('div', { class: 'key', 'data-key': field.key, 'data-network': field.network ? 'yes' : null },
    el('label', { for: id }, field.key),
    input,
    hint ? el('span', { class: 'hint', id: `hint-${field.key}` }, hint) : null,
    el('span', { class: 'refusal', id: `refusal-${field.key}`, role: 'alert' }));
}

// A section's page: a control per key, Save and Revert, and for a board
// its backup and removal. `kind` is "board" or "device".
function drawSection(kind, view) {
  const generation = routeGeneration;
  const number = view[kind];
  const base = `/api/${kind}s/${number}`;
  const title = kind === 'board' ? `Board ${number}` : `Device template ${number}`;
  setTitle(title);
  const locked = readOnly(view);
  const read = view.keys;  // what the page read: compared before a commit
  const form = el('form', { class: 'panel', novalidate: true });
  const grid = el('div', { class: 'keys' }, view.controls.map((field) => control(field, read[field.key], locked)));
  const message = el('div', { id: 'message', 'aria-live': 'polite' });
  const notice = el('div', { id: 'conflict', 'aria-live': 'assertive' });
  form.append(grid);

  const inputs = () => [...form.querySelectorAll('input[name], select[name]')];
  const edits = () => Object.fromEntries(inputs().filter((i) => i.value !== read[i.name]).map((i) => [i.name, i.value]));
  const markChanged = () => {
    for (const input of inputs()) input.closest('.key').classList.toggle('changed', input.value !== read[input.name]);
  };
  const showNetwork = () => {
    if (kind !== 'board') return;
    const types = view.networkTypes.map((t) => t.toUpperCase());
    const value = (name) => form.querySelector(`[name="${name}"]`).value.toUpperCase();
    const network = types.includes(value('BoardType')) || types.includes(value('CompatibleType'));
    for (const key of form.querySelectorAll('[data-network]')) key.hidden = !network;
  };
  form.addEventListener('input', () => { markChanged(); showNetwork(); });
  form.addEventListener('change', () => { markChanged(); showNetwork(); });
  showNetwork();

  const clearRefusals = () => { for (const r of form.querySelectorAll('.refusal')) r.textContent = ''; };
  // The tool's message, beside the control it names ("PAD: ...").
  const showRefusal = (text) => {
    clearRefusals();
    const key = view.controls.map((c) => c.key).find((k) => text.startsWith(`${k}: `));
    if (key) form.querySelector(`#refusal-${CSS.escape(key)}`).textContent = text;
    message.replaceChildren(note('bad', text));
  };

  async function change(path, body, done) {
    message.replaceChildren(note('warn', 'Writing…'));
    const answer = await api(path, body);
    if (!stillShown(generation)) return;
    if (answer.ok) {
      clearRefusals();
      message.replaceChildren(note('good', answer.message || done));
      current.dirty = false;
      await refreshQuietly();
      return;
    }
    if (answer.conflict) {
      showConflict(answer.message);
      message.replaceChildren();
      return;
    }
    if (answer.lock) {
      message.replaceChildren(note('warn', `${answer.message}. Trying again in ${RETRY_MS / 1000} s…`));
      setTimeout(() => change(path, body, done), RETRY_MS);
      return;
    }
    showRefusal(answer.message);
    if (answer.force)
      message.append(el('p', {}, el('button', { type: 'button', class: 'danger',
        onclick: () => change(path, { ...body, force: true }, done) }, 'Commit anyway')));
  }

  const backupBox = el('input', { type: 'checkbox', id: 'save-backup', disabled: locked });
  const save = () => {
    const changed = edits();
    if (Object.keys(changed).length === 0) {
      message.replaceChildren(note('good', 'Nothing to save: no value was changed; nothing was written.'));
      return;
    }
    change(base, { edits: changed, expect: read, backup: backupBox.checked }, 'Saved to gpib.ini.');
  };
  form.addEventListener('submit', (event) => { event.preventDefault(); if (!locked) save(); });
  const revert = () => {
    for (const input of inputs()) input.value = read[input.name];
    clearRefusals(); markChanged(); showNetwork(); message.replaceChildren(); current.dirty = false;
  };
  const actions = el('div', { class: 'actions' },
    el('button', { type: 'submit', disabled: locked }, 'Save'),
    el('button', { type: 'button', class: 'quiet', onclick: revert, disabled: locked }, 'Revert'));
  if (kind === 'board') {
    actions.append(
      el('label', { class: 'check', for: 'save-backup' }, backupBox, 'Save as backup too'),
      el('button', { type: 'button', class: 'quiet', disabled: locked || !view.backup,
        onclick: () => change(`${base}/restore`, {}, 'Restored from the backup.') }, 'Restore from backup'),
      el('button', { type: 'button', class: 'danger', disabled: locked || view.state !== 'configured',
        onclick: () => { if (window.confirm(`Remove board ${number} (and its backup)?`)) change(`${base}/remove`, {}, 'Removed.'); } }, 'Remove'));
  }
  form.append(actions);
  form.addEventListener('input', () => { current.dirty = Object.keys(edits()).length > 0; });

  function showConflict(text) {
    notice.replaceChildren(note('warn', text || `${title} changed in gpib.ini since this page read it.`,
      'Your edits are kept and nothing was written. Load the new values to start again from what the file holds now.'),
    el('p', {}, el('button', { type: 'button', onclick: () => { current.dirty = false; refreshQuietly(); } }, 'Load the new values')));
  }

  // Another program's change: drawn at once unless this page holds edits;
  // then it is named, and the edits stay.
  async function refreshQuietly() {
    const fresh = await api(base);
    if (!stillShown(generation) || fresh.ok === false) return;
    if (current.dirty) {
      const changed = Object.keys(fresh.keys).filter((k) => fresh.keys[k] !== read[k]);
      if (changed.length)
        showConflict(`${title} changed in gpib.ini since this page read it: ` +
          changed.map((k) => `${k} ${read[k] || '(empty)'} → ${fresh.keys[k] || '(empty)'}`).join(', ') + '.');
      return;
    }
    const keep = message.firstChild;
    drawSection(kind, fresh);
    if (keep) document.getElementById('message').replaceChildren(keep);
  }
  current.refresh = refreshQuietly;

  const facts = el('ul', { class: 'facts', 'aria-label': 'State' });
  if (kind === 'board') {
    facts.append(el('li', {}, `State: ${view.state}`), el('li', {}, `Board type: ${view.typeName || read.BoardType}`),
      el('li', {}, 'Hardware found: ', yesNo(view.hardwareFound)), el('li', {}, 'Backup: ', yesNo(view.backup)));
  } else {
    facts.append(el('li', {}, view.present ? 'Configured' : 'Not configured: these are the defaults'));
  }
  main.replaceChildren(el('p', {}, el('a', { href: '/' }, '← Overview')), el('h1', {}, title), facts, notice, form, message);
}

async function drawCheck() {
  setTitle('Check');
  main.replaceChildren(el('h1', {}, 'Check'), el('p', {}, 'Reading gpib.ini…'));
  const generation = routeGeneration;
  const answer = await api('/api/check');
  if (!stillShown(generation)) return;
  const parts = [el('h1', {}, 'Check')];
  const report = answer.report;
  if (!report) {
    parts.push(note('bad', answer.message));
  } else if (report.findings.length === 0) {
    parts.push(note('good', `${report.file}: nothing found; the library reads the file as it looks.`));
  } else {
    parts.push(el('p', {}, `${report.file}: what the library would read differently than it looks.`),
      wrap(el('table', {}, el('thead', {}, el('tr', {}, ['Line', 'Section', 'Key', 'Finding'].map((h) => el('th', { scope: 'col' }, h)))),
        el('tbody', {}, report.findings.map((f) => el('tr', {}, el('td', {}, String(f.line)),
          el('td', { class: 'text' }, f.section), el('td', { class: 'text' }, f.key), el('td', { class: 'text' }, f.problem)))))));
  }
  main.replaceChildren(...parts);
}

function diffView(text) {
  return el('pre', { class: 'diff', tabindex: '0', 'aria-label': 'The change to gpib.ini' }, text.split('\n').map((line) =>
    el('span', { class: line.startsWith('+') && !line.startsWith('+++') ? 'add' : line.startsWith('-') && !line.startsWith('---') ? 'del' : null }, `${line}\n`)));
}

function drawApply() {
  setTitle('Apply');
  const file = el('input', { type: 'file', id: 'document', accept: '.json,application/json' });
  const result = el('div', { id: 'apply-result', 'aria-live': 'polite' });
  let documentText = null;
  const show = async () => {
    if (!file.files.length) { result.replaceChildren(note('bad', 'Choose a lab document first.')); return; }
    documentText = await file.files[0].text();
    const answer = await api('/api/apply', { document: documentText, dryRun: true });
    if (!answer.ok) { result.replaceChildren(note('bad', answer.message)); return; }
    if (!answer.output) { result.replaceChildren(note('good', answer.message || 'gpib.ini already holds this; nothing would change.')); return; }
    result.replaceChildren(el('h2', {}, 'The change'), diffView(answer.output),
      el('div', { class: 'actions' },
        el('button', { type: 'button', onclick: confirmApply }, 'Apply'),
        el('button', { type: 'button', class: 'quiet', onclick: () => result.replaceChildren() }, 'Cancel')));
  };
  const commit = async (force) => {
    const answer = await api('/api/apply', { document: documentText, force });
    if (answer.ok) { result.replaceChildren(note('good', 'Applied to gpib.ini.', answer.message)); return; }
    result.replaceChildren(note('bad', answer.message));
    if (answer.force) result.append(el('p', {}, el('button', { type: 'button', class: 'danger', onclick: () => commit(true) }, 'Commit anyway')));
  };
  function confirmApply() {
    result.querySelector('.actions').replaceChildren(
      el('p', { role: 'alert' }, 'Apply this change to gpib.ini?'),
      el('button', { type: 'button', onclick: () => commit(false) }, 'Confirm'),
      el('button', { type: 'button', class: 'quiet', onclick: () => result.replaceChildren() }, 'Cancel'));
  }
  main.replaceChildren(el('h1', {}, 'Apply a lab document'),
    el('div', { class: 'panel' },
      el('label', { for: 'document' }, 'Lab document (as Export gives it)'), ' ', file,
      el('div', { class: 'actions' }, el('button', { type: 'button', onclick: show }, 'Show the change'))),
    result);
}

// ---- routing ----

function route() {
  clearTimeout(retryTimer);
  routeGeneration += 1;
  current = { refresh: null, dirty: false };
  const path = location.pathname;
  let match;
  if (path === '/') {
    markNav('overview');
    current.refresh = () => read('/api/overview', drawOverview);
  } else if ((match = path.match(/^\/boards\/(\d+)$/))) {
    markNav(null);
    current.refresh = () => read(`/api/boards/${match[1]}`, (v) => drawSection('board', v));
  } else if ((match = path.match(/^\/devices\/(\d+)$/))) {
    markNav(null);
    current.refresh = () => read(`/api/devices/${match[1]}`, (v) => drawSection('device', v));
  } else if (path === '/check') {
    markNav('check');
    current.refresh = drawCheck;
  } else if (path === '/apply') {
    markNav('apply');
    drawApply();
    return;
  } else {
    main.replaceChildren(el('h1', {}, 'No such page'), el('p', {}, el('a', { href: '/' }, 'The overview')));
    return;
  }
  current.refresh();
}

function go(path) {
  history.pushState(null, '', path);
  route();
  main.focus();
}

document.addEventListener('click', (event) => {
  const link = event.target.closest('a[href^="/"]');
  if (!link || link.hasAttribute('download') || event.ctrlKey || event.metaKey || event.shiftKey) return;
  event.preventDefault();
  go(link.getAttribute('href'));
});
window.addEventListener('popstate', route);

document.getElementById('quit').addEventListener('click', async () => {
  await api('/api/quit', {});
  events.close();
  banner.replaceChildren();
  main.replaceChildren(el('h1', {}, 'The server has ended'), el('p', {}, 'You may close this tab; qor488cfg ui starts it again.'));
});

// Live: the library's change callback reaches the page as an event.
const events = new EventSource('/api/events');
events.addEventListener('changed', () => { if (current.refresh) current.refresh(); });
events.addEventListener('open', () => { document.body.dataset.live = 'yes'; });

route();
