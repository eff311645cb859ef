'use strict';
// The live view: one event stream from the monitor, drawn with textContent only
// (titles come from the air and from files, so they are never markup).

const $ = (id) => document.getElementById(id);
const calls = new Map();  // key (the call's id) -> its latest event, oldest first
let channels = [];
let picked = null;        // the channel row picked for an action
let source = null;

const tokenKey = 'callhound-token';
(() => {
  const m = /(?:^#|&)token=([0-9A-Za-z_-]+)/.exec(location.hash);
  if (m) {
    sessionStorage.setItem(tokenKey, m[1]);
    history.replaceState(null, '', location.pathname);  // keep it out of the address bar
  }
  $('token').value = sessionStorage.getItem(tokenKey) || '';
  $('token').addEventListener('change', () => sessionStorage.setItem(tokenKey, $('token').value.trim()));
  $('token-form').addEventListener('submit', (e) => {
    e.preventDefault();
    sessionStorage.setItem(tokenKey, $('token').value.trim());
  });
})();

function text(el, value) { el.textContent = value == null || value === '' ? '-' : String(value); }

function showStatus(s) {
  if (typeof s.hex === 'boolean') idsHex = s.hex;
  text($('s-system'), s.system);
  text($('s-name'), s.name);
  text($('s-flavour'), s.flavour);
  text($('s-site'), s.site);
  text($('s-control'), s.control ? `LCN ${s.control.lcn} ${s.control.frequency || ''}` : '');
  text($('s-quality'), s.quality ? `${s.quality.word} ${s.quality.accuracy}` : '');
  text($('s-follow'), s.follow);
  showRecording(s.recording);
}

// TRACKRECORDCALLS=all: each source with the count of calls it is recording,
// and every call being recorded (its file plays from the calls' list once it ends).
function recordedId(d) {
  if (!d) return '';
  return `${idText(d.id)} ${d.title || ''}`.trim();
}
function showRecording(r) {
  $('recording-box').hidden = !r;
  if (!r) return;
  $('rec-sources').replaceChildren(...r.sources.map((s) => {
    const li = document.createElement('li');
    li.dataset.setting = s.setting;
    li.textContent = `${s.setting} (${s.source}): ${s.calls} ${s.calls === 1 ? 'call' : 'calls'}`;
    return li;
  }));
  $('rec-calls').tBodies[0].replaceChildren(...r.calls.map((c) => {
    const tr = document.createElement('tr');
    tr.dataset.key = c.key;
    for (const v of [localTime(c.start), c.lcn, c.frequency, c.source, recordedId(c.destination), recordedId(c.caller)]) {
      const td = document.createElement('td');
      td.textContent = v == null ? '' : String(v);
      tr.appendChild(td);
    }
    tr.cells[0].title = c.start || '';
    return tr;
  }));
}

// One terminal line: its 80 characters with a colour letter each ('a' + the
// colour, upper case when it blinks).
function drawRow(row, colours) {
  const line = document.createElement('span');
  line.className = 'row';
  // A phone held upright gets each line in two halves, the caller under the
  // destination, at twice the size: the same characters in the same colours.
  if (narrow.matches) {
    const rest = row.slice(40).trimEnd();
    line.append(drawCells(row.slice(0, 40), colours.slice(0, 40)));
    if (rest) line.append('\n', drawCells(`   ${rest}`, `hhh${colours.slice(40)}`));
    return line;
  }
  line.append(drawCells(row, colours));
  return line;
}

function drawCells(row, colours) {
  const line = document.createDocumentFragment();
  let start = 0;
  for (let i = 1; i <= row.length; i++) {
    if (i < row.length && colours[i] === colours[start]) continue;
    const c = colours[start] || 'h';
    const span = document.createElement('span');
    span.className = `c${c.toLowerCase().charCodeAt(0) - 97}` + (c < 'a' ? ' blink' : '');
    span.textContent = row.slice(start, i);
    line.appendChild(span);
    start = i;
  }
  return line;
}

const narrow = window.matchMedia('(max-width: 600px)');
narrow.addEventListener('change', () => showChannels(channels));

function showChannels(list) {
  channels = list;
  const pre = $('channels');
  pre.replaceChildren();
  list.forEach((ch, i) => {
    const line = drawRow(ch.row, ch.colours);
    line.dataset.index = i;
    line.dataset.lcn = ch.lcn;
    if (picked && picked.lcn === ch.lcn) { line.classList.add('picked'); picked = ch; }
    line.addEventListener('click', () => pick(ch));
    pre.appendChild(line);
  });
  showPicked();
}

function pick(ch) {
  picked = picked && picked.lcn === ch.lcn ? null : ch;
  showChannels(channels);
}

function showPicked() {
  const g = picked && picked.group;
  const r = picked && picked.radio;
  text($('picked'), picked ? `LCN ${picked.lcn}` : 'pick a channel line');
  $('hold-group').disabled = !g;
  $('edit-group').disabled = !g;
  $('hold-radio').disabled = !r;
  $('edit-radio').disabled = !r;
}

// Ids as the screen shows them: four hex digits or more, or decimal, by the Fmt option.
let idsHex = true;
function idText(id) {
  if (id == null) return '';
  return idsHex ? id.toString(16).padStart(4, '0') : String(id);
}

function named(ev, field) {
  if (ev[field] == null) return '';
  return `${idText(ev[field])} ${ev[`${field}_title`] || ''}`.trim();
}

function duration(c) {
  if (c.kind !== 'call_end') return 'live';
  return `${Math.round(c.duration)}s`;
}

// When the call began: from its end's "start", else its start's "time" (UTC).
function startOf(c) { return c.start || c.time || ''; }

// The listener's own clock, HH:MM:SS; the UTC instant in the title.
function localTime(iso) {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  const two = (n) => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

// Rows are made once a call and updated in place: a row, and the player in it,
// is never rebuilt while its call's events come in or others arrive.
const rows = new Map();  // key -> tr

function setCell(td, value) {
  const t = value == null ? '' : String(value);
  if (td.textContent !== t) td.textContent = t;
}

function updateRow(tr, c) {
  tr.classList.toggle('live', c.kind !== 'call_end');
  tr.classList.toggle('emergency', !!c.emergency);
  const flags = [c.emergency ? 'E' : '', c.digital ? 'D' : '', c.followed ? 'F' : ''].join('');
  const start = startOf(c);
  const cells = [localTime(start), duration(c), c.lcn, named(c, 'destination'), named(c, 'caller'), c.call_type, flags];
  cells.forEach((v, i) => { if (i !== 3) setCell(tr.cells[i], v); });
  destinationLink(tr.cells[3], c);
  tr.cells[0].title = start;
  const td = tr.cells[cells.length];
  if (c.recording && !td.querySelector('audio')) {
    const audio = document.createElement('audio');
    audio.controls = true;
    audio.preload = 'none';
    audio.src = `/recordings/${encodeURIComponent(c.recording)}`;
    td.appendChild(audio);
  }
}

// The destination opens its own page.
function destinationLink(td, c) {
  const dest = destinationOf(c);
  if (!dest) { setCell(td, named(c, 'destination')); return; }
  let a = td.querySelector('a');
  if (!a) {
    a = document.createElement('a');
    a.title = 'its calls, units and recordings';
    td.replaceChildren(a);
  }
  const href = `#talkgroup=${dest}`;
  if (a.getAttribute('href') !== href) a.setAttribute('href', href);
  setCell(a, named(c, 'destination'));
}

// The destinations whose new calls play by themselves, kept in the browser.
const autoKey = 'callhound-autoplay';
const autoplay = new Set(JSON.parse(localStorage.getItem(autoKey) || '[]'));
function destinationOf(c) { return c.destination == null ? '' : `${c.destination_kind}:${c.destination}`; }
function setAutoplay(dest, on) {
  if (on) autoplay.add(dest); else autoplay.delete(dest);
  localStorage.setItem(autoKey, JSON.stringify([...autoplay]));
  for (const [key, tr] of rows) {
    const c = calls.get(key);
    if (c && destinationOf(c) === dest) tr.querySelector('input.auto').checked = on;
  }
}

// Recordings waiting to play by themselves, one after another.
const queue = [];
let autoPlaying = null;
function playNext() {
  if (autoPlaying && !autoPlaying.paused && !autoPlaying.ended) return;
  autoPlaying = null;
  while (queue.length) {
    const audio = queue.shift();
    if (!audio.isConnected) continue;
    autoPlaying = audio;
    audio.addEventListener('ended', playNext, { once: true });
    audio.play().catch(() => { autoPlaying = null; });
    return;
  }
}

function callRow(c) {
  const tr = document.createElement('tr');
  tr.dataset.key = c.key;
  tr.dataset.start = startOf(c);
  for (let i = 0; i < 9; i++) tr.appendChild(document.createElement('td'));
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.className = 'auto';
  box.setAttribute('aria-label', `play new calls of ${named(c, 'destination')} by themselves`);
  box.checked = autoplay.has(destinationOf(c));
  box.addEventListener('change', () => setAutoplay(destinationOf(c), box.checked));
  tr.cells[8].appendChild(box);
  updateRow(tr, c);
  return tr;
}

// An emergency: the row stands out, the page says so at the top, a tone
// sounds and, where the listener allowed it, a notification.
const alerted = new Set();
function alertEmergency(c, tr) {
  tr.classList.add('alerted');
  if (alerted.has(c.key)) return;
  alerted.add(c.key);
  const banner = $('alert');
  banner.textContent = `Emergency: ${named(c, 'destination')}${c.caller == null ? '' : ` from ${named(c, 'caller')}`} on LCN ${c.lcn}`;
  banner.hidden = false;
  try {
    const ctx = new AudioContext();
    const tone = ctx.createOscillator();
    tone.frequency.value = 880;
    tone.connect(ctx.destination);
    tone.start();
    tone.stop(ctx.currentTime + 0.6);
  } catch { /* no sound here */ }
  if ('Notification' in window && Notification.permission === 'granted')
    new Notification('Emergency', { body: banner.textContent });
}

function matches(c, f) {
  if (!f) return true;
  const hay = ['destination', 'caller']
    .map((k) => (c[k] == null ? '' : `${c[k]} ${idText(c[k])} ${c[`${k}_title`] || ''}`)).join(' ').toLowerCase();
  return hay.includes(f);
}

// Newest start first. A new row goes in its place; rows already shown stay
// where they are (their starts do not change), so a player keeps playing.
function placeRow(body, tr) {
  let next = body.firstElementChild;
  while (next && next.dataset.start > tr.dataset.start) next = next.nextElementSibling;
  if (next !== tr) body.insertBefore(tr, next);
}

// The call's row in a table (`list` its rows by key), made or updated.
function rowIn(list, body, c) {
  let tr = list.get(c.key);
  if (tr) {
    updateRow(tr, c);
  } else {
    tr = callRow(c);
    list.set(c.key, tr);
    placeRow(body, tr);
  }
  return tr;
}

function showCall(c) {
  const tr = rowIn(rows, $('calls').tBodies[0], c);
  tr.hidden = !matches(c, $('filter').value.trim().toLowerCase());
}

function showCalls() {
  const f = $('filter').value.trim().toLowerCase();
  for (const [key, tr] of rows) {
    const c = calls.get(key);
    if (c) tr.hidden = !matches(c, f);
  }
}

function addCall(c, live) {
  const had = calls.get(c.key);
  calls.set(c.key, c);
  showCall(c);
  addTalkgroupCall(c);
  const tr = rows.get(c.key);
  if (live && c.emergency && c.kind !== 'call_end') alertEmergency(c, tr);
  if (live && c.recording && !(had && had.recording) && autoplay.has(destinationOf(c))) {
    queue.push(tr.querySelector('audio'));
    playNext();
  }
  // The oldest go first, except one whose recording is playing.
  for (const key of calls.keys()) {
    if (calls.size <= 500) break;
    const tr = rows.get(key);
    const audio = tr && tr.querySelector('audio');
    if (audio && !audio.paused) continue;
    calls.delete(key);
    if (tr) tr.remove();
    rows.delete(key);
  }
}

// A destination's page (#talkgroup=group:305): the calls the monitor kept of
// it, with their recordings, and the units heard in them; new calls of it
// join as they come.
let talkgroup = null;
const tgCalls = new Map();
const tgRows = new Map();
const kindNames = { group: 'Talkgroup', radio: 'Radio', patch: 'Patch' };

function talkgroupInAddress() {
  const m = /^#talkgroup=((?:group|radio|patch):\d+)$/.exec(location.hash);
  return m ? m[1] : null;
}

async function showTalkgroup() {
  talkgroup = talkgroupInAddress();
  document.body.classList.toggle('talkgroup', !!talkgroup);
  $('talkgroup-box').hidden = !talkgroup;
  tgCalls.clear();
  tgRows.clear();
  $('tg-calls').tBodies[0].replaceChildren();
  showUnits();
  if (!talkgroup) return;
  const [kind, id] = talkgroup.split(':');
  $('tg-title').textContent = `${kindNames[kind]} ${idText(Number(id))}`;
  const wanted = talkgroup;
  try {
    const res = await fetch(`/api/calls?destination=${encodeURIComponent(wanted)}`);
    const list = await res.json();
    if (wanted === talkgroup) list.forEach(addTalkgroupCall);
  } catch { /* shown again on the next connection */ }
}

function addTalkgroupCall(c) {
  if (!talkgroup || destinationOf(c) !== talkgroup) return;
  tgCalls.set(c.key, c);
  rowIn(tgRows, $('tg-calls').tBodies[0], c);
  $('tg-title').textContent = `${kindNames[c.destination_kind] || ''} ${named(c, 'destination')}`;
  showUnits();
}

// Each unit heard in the destination's calls: in how many, and when last.
function showUnits() {
  const units = new Map();
  for (const c of tgCalls.values()) {
    const heard = c.units && c.units.length ? c.units
      : (c.caller == null ? [] : [{ id: c.caller, title: c.caller_title, first_heard: startOf(c) }]);
    for (const u of heard) {
      const e = units.get(u.id) || { id: u.id, title: '', calls: 0, last: '' };
      e.calls++;
      if (u.title) e.title = u.title;
      if ((u.first_heard || '') > e.last) e.last = u.first_heard;
      units.set(u.id, e);
    }
  }
  const list = [...units.values()].sort((a, b) => (a.last < b.last ? 1 : a.last > b.last ? -1 : 0));
  $('tg-units').replaceChildren(...list.map((u) => {
    const li = document.createElement('li');
    li.textContent = `${idText(u.id)} ${u.title} · ${u.calls} call${u.calls === 1 ? '' : 's'}, last ${localTime(u.last)}`;
    li.title = u.last;
    return li;
  }));
  const recorded = [...tgCalls.values()].filter((c) => c.recording).length;
  $('tg-count').textContent = talkgroup ? `${tgCalls.size} calls, ${recorded} recorded` : '';
}
window.addEventListener('hashchange', showTalkgroup);
// The same columns as the history.
$('tg-calls').prepend($('calls').tHead.cloneNode(true));

function clearCalls() {
  calls.clear();
  rows.clear();
  $('calls').tBodies[0].replaceChildren();
}

function logText(e) {
  if (e.kind === 'affiliation') return e.group == null ? `${named(e, 'radio')} Unaf` : `${named(e, 'radio')} Af-> ${named(e, 'group')}`;
  if (e.kind === 'patch') return `Patch ${idText(e.patch)} ${e.action}${e.group == null ? '' : `: ${named(e, 'group')}`}`;
  return e.kind;
}

function addLog(entry) {
  const li = document.createElement('li');
  li.textContent = `${entry.time ? localTime(entry.time) : ''} ${logText(entry)}`;
  li.title = entry.time || '';
  const log = $('log');
  log.prepend(li);
  while (log.children.length > 200) log.lastChild.remove();
}

function connect() {
  if (source) source.close();
  source = new EventSource('/events');
  const link = $('link');
  source.addEventListener('open', () => { link.textContent = 'live'; link.className = 'link up'; });
  source.addEventListener('error', () => { link.textContent = 'reconnecting'; link.className = 'link down'; });
  source.addEventListener('hello', (e) => {
    const all = JSON.parse(e.data);
    showStatus(all.status);
    showChannels(all.channels);
    clearCalls();
    all.calls.forEach((c) => addCall(c, false));
    $('log').replaceChildren();
    all.log.forEach(addLog);
    showTalkgroup();
  });
  source.addEventListener('status', (e) => showStatus(JSON.parse(e.data)));
  source.addEventListener('channels', (e) => showChannels(JSON.parse(e.data)));
  source.addEventListener('call', (e) => addCall(JSON.parse(e.data), true));
  source.addEventListener('log', (e) => addLog(JSON.parse(e.data)));
  source.addEventListener('reset', () => connect());
}

async function act(path, body) {
  const token = $('token').value.trim();
  const answer = $('answer');
  try {
    const res = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Authorization': `Bearer ${token}` },
      body: JSON.stringify(body || {}),
    });
    const reply = await res.json().catch(() => ({}));
    answer.textContent = res.ok ? (reply.done || 'done') : `refused: ${reply.error || res.status}`;
    return res.ok;
  } catch (err) {
    answer.textContent = `no answer: ${err}`;
    return false;
  }
}

let editing = null;
function openEdit(kind, d) {
  editing = { kind, id: d.id };
  $('edit-title').textContent = `Edit ${kind} ${d.text}`;
  $('edit-name').value = d.title;
  $('edit-prio').value = d.prio ?? '';
  $('edit-color').value = d.color ?? '';
  $('edit').showModal();
}

$('edit-cancel').addEventListener('click', () => $('edit').close());
$('edit-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const body = { kind: editing.kind, id: editing.id, title: $('edit-name').value };
  if ($('edit-prio').value !== '') body.prio = Number($('edit-prio').value);
  if ($('edit-color').value !== '') body.color = Number($('edit-color').value);
  act('/api/designation', body).then(() => $('edit').close());
});

$('resume').addEventListener('click', () => act('/api/resume'));
$('hold-group').addEventListener('click', () => {
  const patch = picked.patch;
  act('/api/hold', { kind: patch ? 'patch' : 'group', id: picked.group.id });
});
$('hold-radio').addEventListener('click', () => act('/api/hold', { kind: 'radio', id: picked.radio.id }));
$('edit-group').addEventListener('click', () => openEdit(picked.patch ? 'patch' : 'group', picked.group));
$('edit-radio').addEventListener('click', () => openEdit('radio', picked.radio));
$('filter').addEventListener('input', showCalls);

// The followed call as it is heard (/live.mp3): started by the listener, kept
// going across a lost connection, and kept near the live edge (a player that
// fell behind skips to it).
const live = $('live');
let listening = false;
let liveRetry = null;
function liveState(t) { $('live-state').textContent = t; }
function startLive() {
  clearTimeout(liveRetry);
  live.src = `/live.mp3?t=${Date.now()}`;
  live.play().catch(() => {});
}
function stopLive() {
  clearTimeout(liveRetry);
  live.pause();
  live.removeAttribute('src');
  live.load();
}
function liveLost() {
  if (!listening) return;
  liveState('no live audio, trying again');
  clearTimeout(liveRetry);
  liveRetry = setTimeout(startLive, 3000);
}
live.addEventListener('playing', () => liveState('live'));
live.addEventListener('error', liveLost);
live.addEventListener('ended', liveLost);
live.addEventListener('timeupdate', () => {
  const b = live.buffered;
  if (b.length && b.end(b.length - 1) - live.currentTime > 3) live.currentTime = b.end(b.length - 1) - 0.5;
});
$('listen').addEventListener('click', () => {
  listening = !listening;
  $('listen').setAttribute('aria-pressed', String(listening));
  $('listen').textContent = listening ? 'Stop live' : 'Listen live';
  if (listening) { liveState('connecting'); startLive(); } else { liveState(''); stopLive(); }
});

connect();
