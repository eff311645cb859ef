// The web view in a real headless Chromium, against the program replaying a
// control channel at real time:
//   node browser_test.mjs CALLHOUND EDACS_SYNTH CHROMIUM
// The page must show the channel table, a new call appearing and ending with
// its recording to play, the followed call live, a title holding HTML as text, refuse an action without
// the token; a hold set from the page must reach the scanner's serial line, and
// the page must come back by itself when the program is started again.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const [callhound, synth, browserPath] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const token = 'web-test-token';
let passed = 0;
let failed = 0;

function check(ok, what) {
  if (ok) { passed++; console.log(`ok: ${what}`); } else { failed++; console.log(`FAILED: ${what}`); }
}

// Site 21, control channel LCN 1, announced every second for a minute.
// <script> group (prio 5) on LCN 2 from 3 to 7 s: it starts and ends.
// FIRE (prio 20) on LCN 3 and RESCUE (prio 5) on LCN 4 from 14 to 50 s: the
// scanner follows RESCUE unless FIRE is held.
function scenario() {
  const lines = [];
  for (let t = 0; t < 60; t++) lines.push(`${t} site 21 1${t === 0 ? ' x3' : ''}`);
  lines.push('3 group 2 0x100 0x201 x3');
  for (let t = 3.25; t <= 7; t += 0.25) lines.push(`${t} groupupdate 2 0x100`);
  // Short calls on LCN 2 from 8 to 13 s: they come while its recording plays.
  // The first an emergency; 0x131 twice, its second call to play by itself.
  for (const [t, g, r, e] of [[8, '0x130', '0x204', ' emergency'], [9.5, '0x131', '0x205', ''],
    [11, '0x132', '0x206', ''], [12.5, '0x131', '0x207', '']]) {
    lines.push(`${t} group 2 ${g} ${r}${e} x3`);
    for (let u = t + 0.25; u <= t + 1; u += 0.25) lines.push(`${u} groupupdate 2 ${g}${e}`);
  }
  lines.push('14 group 3 0x110 0x202 x3', '14.1 group 4 0x120 0x203 x3');
  for (let t = 14.25; t <= 50; t += 0.25) lines.push(`${t} groupupdate 3 0x110`, `${t + 0.1} groupupdate 4 0x120`);
  return lines.join('\n') + '\n';
}

// A minute of a 1 kHz tone as the audio scanner's audio, 16-bit mono at 8 kHz.
function toneWav(file) {
  const rate = 8000;
  const samples = rate * 60;
  const b = Buffer.alloc(44 + samples * 2);
  b.write('RIFF', 0); b.writeUInt32LE(36 + samples * 2, 4); b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22); b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36); b.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) b.writeInt16LE(Math.round(8000 * Math.sin(2 * Math.PI * 1000 * i / rate)), 44 + 2 * i);
  fs.writeFileSync(file, b);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
    s.on('error', reject);
  });
}

async function until(what, fn, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    try { if (await fn()) return true; } catch { /* not yet */ }
    if (Date.now() > end) { console.log(`gave up waiting for: ${what}`); return false; }
    await new Promise((r) => setTimeout(r, 100));
  }
}

const run = fs.mkdtempSync(path.join(os.tmpdir(), 'callhound-web-'));
for (const f of fs.readdirSync(path.join(here, 'data'))) fs.copyFileSync(path.join(here, 'data', f), path.join(run, f));
fs.writeFileSync(path.join(run, 'web.scn'), scenario());
execFileSync(synth, ['-o', path.join(run, 'web.edges'), path.join(run, 'web.scn')]);
toneWav(path.join(run, 'voice.wav'));

const port = await freePort();
const base = `http://127.0.0.1:${port}`;
const env = {
  PATH: process.env.PATH, TZ: 'UTC', TRACKSCREEN: 'none', TRACKEDGES: 'web.edges', TRACKREPLAY: 'realtime',
  TRACKSCAN: 'AR8000', TRACKSCANPARK: '854', TRACKCOM1: 'scanner.bin', TRACKCLOCK: '1700000000',
  TRACKHTTP: `127.0.0.1:${port}`, TRACKHTTPTOKEN: token, TRACKVOICE: 'voice.wav', TRACKRECORDDIR: 'rec',
};
for (const v of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) if (process.env[v]) env[v] = process.env[v];
let stderr = '';
function start() {
  const p = spawn(callhound, [], { cwd: run, env, stdio: ['ignore', 'ignore', 'pipe'] });
  p.stderr.on('data', (d) => { stderr += d; });
  return p;
}
async function stop(p) {
  if (p.exitCode !== null || p.signalCode !== null) return;  // it has ended by itself
  const ended = new Promise((r) => p.once('exit', r));
  p.kill('SIGTERM');
  await ended;
}
let program = start();

let browser;
try {
  check(await until('the server', async () => (await fetch(`${base}/api/status`)).ok), 'the server answers');
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
  browser = await chromium.launch({ executablePath: browserPath, args });
  // A listener five and a half hours east of UTC: the page shows their clock.
  const page = await (await browser.newContext({ timezoneId: 'Asia/Kolkata' })).newPage();
  let dialogs = 0;
  page.on('dialog', async (d) => { dialogs++; await d.dismiss(); });
  await page.goto(base);

  check(await until('channel lines', async () => (await page.locator('#channels .row').count()) >= 4),
    'the channel table shows the four channels');
  check((await page.locator('#channels .row').first().textContent()).includes('851.0125'),
    'the first line is the control channel 851.0125');

  const hostile = '<script>alert(1)</script>';
  const callRow = page.locator('#calls tbody tr', { hasText: hostile });
  check(await until('the channel line', async () => (await page.locator('#channels .row', { hasText: hostile }).count()) === 1),
    'the call shows on its channel line');
  check(await until('the call on LCN 2', async () => (await callRow.count()) === 1), 'a new call appears in the history');
  check(await page.locator('#calls script, #channels script').count() === 0, 'a title holding HTML is not markup');
  check(await until('the end of the call', async () => !(await callRow.getAttribute('class') || '').includes('live')),
    'the call ends');
  check(/^\d+s$/.test((await callRow.locator('td').nth(1).textContent()).trim()), 'the ended call has a duration');
  // It began at 22:13:23 UTC (the replay's clock), 03:43:23 in Kolkata.
  const startCell = callRow.locator('td').first();
  check(/^03:43:2\d$/.test((await startCell.textContent()).trim()) &&
    (await startCell.getAttribute('title')).startsWith('2023-11-14T22:13:2'),
  `the start is in the listener's time, UTC in its title (${await startCell.textContent()})`);
  check(await page.locator('#calls tbody tr.live', { hasText: hostile }).count() === 0 &&
    await page.locator('#calls tbody tr', { hasText: hostile }).count() === 1,
  'the ended call leaves no live row behind');
  const audio = callRow.locator('audio');
  check(await until('the recording', async () => (await audio.count()) === 1), 'the ended call has its recording to play');
  const played = await page.evaluate(async (src) => {
    const r = await fetch(src);
    return { status: r.status, type: r.headers.get('content-type'), size: (await r.arrayBuffer()).byteLength };
  }, await audio.getAttribute('src'));
  check(played.status === 200 && played.type === 'audio/flac' && played.size > 1000,
    `the page fetches the recording (${played.status} ${played.type} ${played.size} bytes)`);
  // Played while new calls come in: the same row and player, to the end.
  await callRow.evaluate((tr) => {
    tr.dataset.mark = 'played';
    const a = tr.querySelector('audio');
    a.muted = true;
    window.playedEvents = [];
    const rowsNow = () => document.querySelectorAll('#calls tbody tr').length;
    window.rowsAtPlay = rowsNow();
    for (const e of ['playing', 'pause', 'ended', 'emptied']) a.addEventListener(e, () => window.playedEvents.push(e));
    a.addEventListener('ended', () => { window.rowsAtEnd = rowsNow(); });
    a.play();
  });
  // The listener picks 0x131 for auto-play from its first call's row.
  const firstOf131 = page.locator('#calls tbody tr', { hasText: '0131' });
  check(await until('the first call of 0131', async () => (await firstOf131.count()) === 1, 20),
    'the first call of 0131 is in the history');
  await firstOf131.first().locator('input.auto').check();
  check((await page.evaluate(() => JSON.parse(localStorage.getItem('callhound-autoplay')))).includes('group:305'),
    'the pick is kept in the browser');
  const alert = page.locator('#alert');
  check(await until('the emergency alert', async () => (await alert.isVisible()) &&
    (await alert.textContent()).includes('Emergency: 0130')), 'an emergency call is announced at the top');
  check(await page.locator('#calls tbody tr.alerted', { hasText: '0130' }).count() === 1,
    'the emergency call\'s row stands out');
  check(await until('FIRE and RESCUE in the history', async () =>
    (await page.locator('#calls tbody tr', { hasText: 'RESCUE' }).count()) === 1, 30),
  'new calls arrive while the recording plays');
  check(await until('the recording to end', async () =>
    (await page.evaluate(() => window.playedEvents)).includes('ended'), 20), 'the recording plays to its end');
  const events = await page.evaluate(() => window.playedEvents);
  check(events[0] === 'playing' && !events.includes('emptied') &&
    events.filter((e) => e === 'pause').length <= 1 && events.indexOf('pause') >= events.indexOf('ended') - 1,
  `the player was never stopped or rebuilt (${events.join(' ')})`);
  const [atPlay, atEnd] = await page.evaluate(() => [window.rowsAtPlay, window.rowsAtEnd]);
  check(atEnd > atPlay, `calls came in while it played (${atPlay} rows, then ${atEnd})`);
  check(await page.locator('#calls tbody tr[data-mark="played"]', { hasText: hostile }).count() === 1,
    'the played call keeps its row');
  const second131 = page.locator('#calls tbody tr', { hasText: '0131' }).first();
  check(await until('the second call of 0131 to play by itself', async () =>
    (await page.locator('#calls tbody tr', { hasText: '0131' }).count()) === 2 &&
    await second131.evaluate((tr) => { const a = tr.querySelector('audio'); return !!a && a.played.length > 0; }), 20),
  'a new call of the picked talkgroup plays by itself');
  const starts = await page.locator('#calls tbody tr').evaluateAll((trs) => trs.map((tr) => tr.dataset.start));
  check(starts.length >= 3 && starts.every((t, i) => i === 0 || starts[i - 1] >= t),
    `the history is newest start first (${starts.join(', ')})`);
  // Every column of the history shows, at a desktop's and at a phone's width:
  // no cell outside the page, nothing scrolled sideways.
  for (const [width, height] of [[1280, 800], [390, 844]]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(200);
    const fit = await page.evaluate(() => {
      const box = document.querySelector('#calls').closest('.scroll');
      const row = document.querySelector('#calls tbody tr');
      const cells = [...row.cells].map((td) => td.getBoundingClientRect());
      return {
        page: document.documentElement.scrollWidth <= innerWidth,
        panel: box.scrollWidth <= box.clientWidth + 1,
        cells: cells.every((r) => r.width > 0 && r.left >= 0 && r.right <= innerWidth + 1),
      };
    });
    check(fit.page && fit.panel && fit.cells, `every column of the calls is visible at ${width}x${height} (${JSON.stringify(fit)})`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });

  // The followed call live: the page's player plays /live.mp3 (its time goes
  // on), and the stream's bytes decode to the scanner's 1 kHz tone.
  await page.locator('#listen').click();
  check(await until('the live player to play', async () => page.evaluate(() => {
    const a = document.getElementById('live');
    return !a.paused && a.currentTime > 2;
  }), 30), 'the page plays the live stream, its player\'s time going on');
  check((await page.locator('#live-state').textContent()) === 'live', 'the page says it is live');
  const heard = await page.evaluate(async () => {
    const r = await fetch('/live.mp3');
    const reader = r.body.getReader();
    const parts = [];
    let size = 0;
    while (size < 12000) {
      const { value, done } = await reader.read();
      if (done) break;
      parts.push(value);
      size += value.length;
    }
    await reader.cancel();
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    const rate = 16000;
    const sound = (await new OfflineAudioContext(1, 1, rate).decodeAudioData(bytes.buffer)).getChannelData(0);
    // The 1 kHz tone's share of the power (Goertzel), past the first tenth of a second.
    const w = 2 * Math.PI * 1000 / rate;
    let s1 = 0; let s2 = 0; let all = 0;
    for (let i = rate / 10; i < sound.length; i++) {
      const s0 = sound[i] + 2 * Math.cos(w) * s1 - s2;
      s2 = s1; s1 = s0; all += sound[i] * sound[i];
    }
    const n = sound.length - rate / 10;
    const tone = (s1 * s1 + s2 * s2 - 2 * Math.cos(w) * s1 * s2) * 2 / (n * n);
    return { type: r.headers.get('content-type'), seconds: sound.length / rate, share: all > 0 ? tone / (all / n) : 0 };
  });
  check(heard.type === 'audio/mpeg' && heard.seconds > 2 && heard.share > 0.8,
    `the live stream decodes to the scanner's tone (${JSON.stringify(heard)})`);
  await page.locator('#listen').click();
  check(await page.evaluate(() => document.getElementById('live').paused), 'the live player stops when asked');
  // 0131's own page, from its destination in the history: its two calls with
  // their recordings and the units heard in them, nothing of other groups; a
  // page of its own address, so kept across a reload.
  await page.locator('#calls tbody tr', { hasText: '0131' }).first().locator('td a').click();
  const tgRows = page.locator('#tg-calls tbody tr');
  check(await until('the talkgroup page', async () => (await tgRows.count()) === 2) &&
    await page.evaluate(() => location.hash) === '#talkgroup=group:305', 'the talkgroup page shows its two calls');
  check(await page.locator('#talkgroup-box').isVisible() && !(await page.locator('#calls').isVisible()),
    'the talkgroup page stands alone');
  const units = await page.locator('#tg-units li').allTextContents();
  check(units.length === 2 && units.some((u) => u.includes('0205')) && units.some((u) => u.includes('0207')),
    `its units are the two heard in its calls (${units.join(' | ')})`);
  check(await page.locator('#tg-calls tbody tr', { hasText: '0130' }).count() === 0, 'no call of another group is on it');
  check(await until('its recordings', async () => (await page.locator('#tg-calls audio').count()) === 2),
    'both its calls have their recording to play');
  const tgRecording = await page.evaluate(async () => {
    const r = await fetch(document.querySelector('#tg-calls audio').src);
    return r.status;
  });
  check(tgRecording === 200, 'its recording is served');
  for (const [width, height] of [[1280, 800], [390, 844]]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(200);
    const fit = await page.evaluate(() => {
      const row = document.querySelector('#tg-calls tbody tr');
      return document.documentElement.scrollWidth <= innerWidth &&
        [...row.cells].every((td) => { const r = td.getBoundingClientRect(); return r.width > 0 && r.left >= 0 && r.right <= innerWidth + 1; });
    });
    check(fit, `every column of the talkgroup's calls is visible at ${width}x${height}`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.reload();
  check(await until('the talkgroup page after a reload', async () => (await tgRows.count()) === 2),
    'the talkgroup page is an address of its own');
  await page.locator('#talkgroup-box a[href="#"]').click();
  check(await until('the history again', async () => (await page.locator('#calls').isVisible()) &&
    !(await page.locator('#talkgroup-box').isVisible())), 'the page goes back to all calls');
  const outside = await page.evaluate(async () => (await fetch('/recordings/..%2F..%2Fetc%2Fpasswd')).status);
  check(outside === 404, 'nothing but a recording is served from the disk');

  // An action without the token, from the page's own origin.
  const refused = await page.evaluate(async () => (await fetch('/api/resume', { method: 'POST', body: '{}' })).status);
  check(refused === 401, 'an action without the token is refused');
  await page.locator('#resume').click();
  check(await until('the refusal', async () => (await page.locator('#answer').textContent()).startsWith('refused')),
    'the page says the action was refused');

  // Hold FIRE from the page: the scanner leaves RESCUE (852.5125) for FIRE (852.0125).
  const fireRow = page.locator('#channels .row', { hasText: 'FIRE' });
  check(await until('FIRE on LCN 3', async () => (await fireRow.count()) === 1), 'FIRE shows on its channel line');
  const scanner = () => (fs.existsSync(path.join(run, 'scanner.bin')) ? fs.readFileSync(path.join(run, 'scanner.bin'), 'latin1') : '');
  check(await until('RESCUE followed', async () => scanner().includes('RF0852512500')), 'the scanner follows the better call first');
  check(!scanner().includes('RF0852012500'), 'the scanner has not been to FIRE before the hold');
  await page.locator('#token').fill(token);
  await page.locator('#token').dispatchEvent('change');
  await fireRow.click();
  await page.locator('#hold-group').click();
  check(await until('the hold', async () => (await page.locator('#answer').textContent()).includes('holding')),
    'the page confirms the hold');
  check(await until('FIRE tuned', async () => scanner().includes('RF0852012500')), 'the hold reaches the scanner\'s serial line');
  check(await until('the hold on the page', async () => (await page.locator('#s-follow').textContent()).length > 1),
    'the header shows the hold');
  check(dialogs === 0, 'no script from a title ran');

  // The program goes away and comes back: the page follows by itself.
  await stop(program);
  check(await until('the page to notice', async () => (await page.locator('#link').textContent()) === 'reconnecting'),
    'the page shows the connection lost');
  program = start();
  check(await until('the page to come back', async () => (await page.locator('#link').textContent()) === 'live', 30),
    'the page reconnects when the program is back');
  check(await until('channel lines again', async () => (await page.locator('#channels .row').count()) >= 4),
    'the channel table is shown again');

  // Every call recorded at once from two captures (TRACKRECORDCALLS=all): the
  // page lists each call being recorded with its channel and source, counts
  // them by source, and each plays from the history once it has ended.
  await stop(program);
  program = null;
  const every = path.join(run, 'every');
  fs.mkdirSync(every);
  const fixture = path.join(here, '..', 'iq', 'every_call');
  for (const f of ['0015Sys.txt', '0015Grp.txt']) fs.copyFileSync(path.join(fixture, f), path.join(every, f));
  const lines = [];
  for (let t = 0; t < 11; t++) lines.push(`${t} site 21 1${t === 0 ? ' x3' : ''}`);
  lines.push('1 group 2 0x100 0x201 x3', '1.5 group 6 0x140 0x205 x3');
  for (let t = 1.25; t <= 5; t += 0.25) lines.push(`${t} groupupdate 2 0x100`, `${t + 0.1} groupupdate 6 0x140`);
  fs.writeFileSync(path.join(every, 'every.scn'), lines.join('\n') + '\n');
  execFileSync(synth, ['--iq', path.join(every, 'a.cu8'), '--iq-more', `${path.join(every, 'b.cu8')}@851.3125`,
    '--iq-rate', '288000', '--cc', '851.0125', '--center', '851.0625', '--cn', '25',
    '--call', '1:5.2:851.0375:500', '--call', '1.5:5.3:851.2625:900', path.join(every, 'every.scn')]);
  const everyEnv = {
    PATH: process.env.PATH, TZ: 'UTC', TRACKSCREEN: 'none', TRACKSCAN: 'IQ', TRACKREPLAY: 'realtime',
    TRACKCLOCK: '1700000000', TRACKIQ: 'a.cu8', TRACKIQRATE: '288000', TRACKCCFREQ: '851.0125',
    TRACKIQCENTER: '851.0625', TRACKIQ2: 'b.cu8', TRACKIQ2CENTER: '851.3125', TRACKIQAUDIO: 'none',
    TRACKRECORDCALLS: 'all', TRACKRECORDDIR: 'rec', TRACKHTTP: `127.0.0.1:${port}`, TRACKHTTPTOKEN: token,
  };
  for (const v of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) if (process.env[v]) everyEnv[v] = process.env[v];
  program = spawn(callhound, [], { cwd: every, env: everyEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  program.stderr.on('data', (d) => { stderr += d; });
  check(await until('the every-call server', async () => (await fetch(`${base}/api/status`)).ok),
    'the program recording every call answers');
  await page.goto(base);
  const sources = page.locator('#rec-sources li');
  const recRows = page.locator('#rec-calls tbody tr');
  check(await until('both calls being recorded', async () => (await recRows.count()) === 2, 60),
    'the page lists both calls being recorded');
  check(await page.locator('#recording-box').isVisible(), 'the recordings being made are shown');
  const counts = await sources.allTextContents();
  check(counts.length === 2 && counts[0] === 'TRACKIQ (a.cu8): 1 call' && counts[1] === 'TRACKIQ2 (b.cu8): 1 call',
    `each source counts the call it records (${counts.join(' | ')})`);
  const listed = await recRows.evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
  check(listed.some((c) => c[1] === '2' && c[2] === '851.0375' && c[3] === 'TRACKIQ' && c[4].startsWith('0100')) &&
    listed.some((c) => c[1] === '6' && c[2] === '851.2625' && c[3] === 'TRACKIQ2' && c[4].startsWith('0140')),
  `each shows its channel, frequency, source and group (${JSON.stringify(listed)})`);
  check(await until('the calls to end', async () => (await recRows.count()) === 0 &&
    (await page.locator('#calls tbody tr audio').count()) === 2, 60),
  'once they end, none is being recorded and each has its recording to play');
  check((await sources.allTextContents()).every((t) => t.endsWith(': 0 calls')), 'the counts go back to none');
} catch (e) {
  check(false, `the test ran to its end (${e})`);
} finally {
  if (browser) await browser.close();
  if (program) await stop(program);
  if (failed) console.log(stderr);
  fs.rmSync(run, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
