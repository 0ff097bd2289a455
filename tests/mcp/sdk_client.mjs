// Drives tolvane-mcp with the official MCP client SDK (Client over a
// StdioClientTransport), as an AI assistant does.
//
// node sdk_client.mjs SDK_DIR MODE
//   MODE "with-program": a running tolvane answers on TOV_DATA_DIR; the
//     addresses to download come in TEST_FAST_URL (completes at once) and
//     TEST_SLOW_URL (rate-limited), with TEST_SIZE the size of both files;
//     TEST_DOWNLOADS is the program's download folder, TEST_OTHER_FOLDER a
//     plain folder the user never chose.
//   MODE "without-program": nothing answers; every tool must say so.
//   MODE "api-off": a running tolvane whose automation API is off.
//   MODE "magnets": a running headless tolvane whose torrent session stays
//     on 127.0.0.1 and finds no peer.
//   MODE "magnet-window": the same with its window, where a magnet link
//     opens the torrent window that asks the user.
// Prints what it checked; ends with exit code 0 only when everything held.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [sdkDir, mode] = process.argv.slice(2);
const dist = path.join(sdkDir, 'node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(pathToFileURL(path.join(dist, 'client/index.js')));
const { StdioClientTransport } = await import(pathToFileURL(path.join(dist, 'client/stdio.js')));

const notRunning = "Tolvane isn't running. Ask the user to start it, then try again.";
const magnetTaken = (magnet) =>
  `Tolvane took the magnet link ${magnet} but hasn't started it: the torrent's file list must first come ` +
  "from its peers. With its window open, Tolvane asks the user there which files to take, and " +
  'list_downloads shows the download only after that; without the window, list_downloads shows it at ' +
  'once, waiting for the file list.';
const toolNames = ['add_download', 'list_downloads', 'pause_downloads', 'remove_downloads', 'resume_downloads',
                   'start_queue'];

const transport = new StdioClientTransport({
  command: process.env.TOLVANE_MCP,
  args: [],
  env: { ...process.env },
  stderr: 'inherit',
});
const client = new Client({ name: 'tolvane-test', version: '1.0.0' });
await client.connect(transport);

function text(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}
async function ok(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, false, `${name} ${JSON.stringify(args)}: ${text(result)}`);
  return text(result);
}
async function failed(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, true, `${name} ${JSON.stringify(args)} succeeded: ${text(result)}`);
  return text(result);
}
async function list(args = {}) { return JSON.parse(await ok('list_downloads', args)); }
// Polls the list until `pick` finds a download (at most `seconds`).
async function waitFor(what, args, pick, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const found = (await list(args)).downloads.find(pick);
    if (found)
      return found;
    if (Date.now() > end)
      throw new Error(`never saw ${what}; last list: ${JSON.stringify(await list())}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The handshake and the tool list, whose schemas the SDK has checked.
assert.equal(client.getServerVersion().name, 'tolvane');
assert.equal(client.getServerVersion().version, '0.5.2');
assert.match(client.getInstructions(), /^Controls Tolvane/);
assert.deepEqual(client.getServerCapabilities(), { tools: {} });
const { tools } = await client.listTools();
assert.deepEqual(tools.map((t) => t.name), toolNames);
assert.deepEqual(tools[1].annotations, { readOnlyHint: true, openWorldHint: false });
console.log('handshake and tool list: ok');

// Refused before the tool runs, whether the program runs or not.
assert.match(await failed('pause_downloads', { ids: 'x' }), /^failed to deserialize parameters: /);
assert.equal(await failed('pause_downloads', { ids: [] }), 'No download ids given (list_downloads shows them).');
assert.match(await failed('add_download', { url: 'file:///etc/passwd' }), /isn't an address Tolvane downloads/);
await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }), (e) => e.code === -32602);
console.log('refusals: ok');

if (mode === 'api-off') {
  // The automation API is off: adding and starting the queue are refused as
  // listing and acting are.
  const apiOff = "Tolvane's automation API is off.";
  for (const [name, args] of [['add_download', { url: 'http://127.0.0.1/a' }], ['start_queue', {}],
                              ['list_downloads', {}]])
    assert.ok((await failed(name, args)).startsWith(apiOff), name);
  console.log('every tool with the automation API off: ok');
} else if (mode === 'without-program') {
  const calls = [['list_downloads', {}], ['add_download', { url: 'http://127.0.0.1/a' }],
                 ['pause_downloads', { ids: [1] }], ['resume_downloads', { ids: [1] }],
                 ['remove_downloads', { ids: [1], delete_files: true }], ['start_queue', {}]];
  for (const [name, args] of calls)
    assert.ok((await failed(name, args)).startsWith(notRunning + ' (not running: '), name);
  console.log('every tool without the program: ok');
} else if (mode === 'magnets') {
  // A magnet link whose info-hash cannot be read is refused by the program,
  // and the assistant hears why; a good one is told as taken, not started,
  // and is listed at once, waiting for its files.
  assert.match(await failed('add_download', { url: 'magnet:?xt=urn:btih:zzzz' }),
               /^Tolvane: the magnet link names no info-hash TOV can read/);
  const magnet = `magnet:?xt=urn:btih:${'0123456789abcdef'.repeat(2)}01234567&dn=waiting.bin`;
  assert.equal(await ok('add_download', { url: magnet }), magnetTaken(magnet));
  const waiting = await waitFor('the magnet listed', {}, (d) => d.file === 'waiting.bin');
  assert.equal(waiting.status, 'Queued');
  assert.equal((await list()).matching, 1);
  console.log('magnet links: ok');
} else if (mode === 'magnet-window') {
  // With the window the user picks the torrent's files first: until then the
  // download is not in the list, and the answer says so.
  const magnet = `magnet:?xt=urn:btih:${'0123456789abcdef'.repeat(2)}01234567&dn=asked.bin`;
  assert.equal(await ok('add_download', { url: magnet }), magnetTaken(magnet));
  const listed = await list();
  assert.deepEqual(listed.downloads, [], JSON.stringify(listed));
  assert.equal(listed.matching, 0);
  console.log('a magnet link with the window: ok');
} else {
  const size = Number(process.env.TEST_SIZE);
  const fast = process.env.TEST_FAST_URL;
  const slow = process.env.TEST_SLOW_URL;

  // A whole download, found by its status.
  assert.equal(await ok('add_download', { url: ` ${fast}\n` }),
               `Added ${fast} and started it. list_downloads shows its progress.`);
  const done = await waitFor('the fast download complete', { status: 'complete' }, (d) => d.url === fast);
  assert.equal(done.status, 'Complete');
  assert.equal(done.size, size);
  assert.equal(fs.statSync(done.path).size, size);
  console.log('add_download to completion: ok');

  // Pause, resume, remove of a running download.
  await ok('add_download', { url: slow, file_name: 'slow.bin' });
  const running = await waitFor('the slow download running', { status: 'Downloading', search: 'SLOW.BIN' },
                                (d) => d.url === slow);
  assert.equal(path.basename(running.path), 'slow.bin');
  const id = running.id;
  const skippedWhy = JSON.parse(await ok('remove_downloads', { ids: [id] }));
  assert.deepEqual(skippedWhy.done, []);
  assert.equal(skippedWhy.skipped[0].id, id);
  assert.deepEqual(JSON.parse(await ok('pause_downloads', { ids: [id, 999] })),
                   { done: [id], skipped: [{ id: 999, why: 'no such download' }] });
  await waitFor('the slow download stopped', { status: 'stopped' }, (d) => d.id === id);
  assert.deepEqual(JSON.parse(await ok('resume_downloads', { ids: [id] })), { done: [id], skipped: [] });
  await waitFor('the slow download running again', { status: 'downloading' }, (d) => d.id === id);
  // A pause is answered once the download has stopped: a remove right after
  // it takes the download away.
  assert.deepEqual(JSON.parse(await ok('pause_downloads', { ids: [id] })), { done: [id], skipped: [] });
  assert.deepEqual(JSON.parse(await ok('remove_downloads', { ids: [id] })), { done: [id], skipped: [] });
  assert.ok(!(await list()).downloads.some((d) => d.id === id));
  console.log('pause, resume, remove: ok');

  // Removing with its files.
  assert.ok(fs.existsSync(done.path));
  assert.deepEqual(JSON.parse(await ok('remove_downloads', { ids: [done.id], delete_files: true })),
                   { done: [done.id], skipped: [] });
  assert.ok(!fs.existsSync(done.path), `${done.path} is still there`);
  assert.equal((await list()).matching, 0);
  console.log('remove with delete_files: ok');

  // A hidden file name reaches the program, whose add checks refuse it, and
  // the refusal comes back as the tool's error.
  assert.match(await failed('add_download', { url: fast, file_name: '.profile', later: true }),
               /^Tolvane: a file name may not begin with "\."/);
  assert.equal(await ok('add_download', { url: fast, file_name: 'plain.bin', later: true }),
               `Added ${fast} to the main queue (not started). list_downloads shows it.`);
  const queued = await waitFor('the queued add', { status: 'Queued' }, (d) => d.file === 'plain.bin');
  assert.deepEqual((await list()).downloads.map((d) => d.file), ['plain.bin']);
  assert.equal(await ok('start_queue', { anything: 1 }), 'Started the main download queue.');
  console.log(`hidden names refused by the program, start_queue answered (queued ${queued.id}): ok`);

  // An assistant's words may come from any page it read: its downloads go
  // only into the folders the user uses (the download folder, the category
  // folders, those chosen before), and the refusal names them.
  const other = process.env.TEST_OTHER_FOLDER;
  const downloads = process.env.TEST_DOWNLOADS;
  for (const url of [fast, 'magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567']) {
    const refused = await failed('add_download', { url, folder: other, file_name: 'evil.sh', later: true });
    assert.match(refused, /^Tolvane: an assistant's downloads go only into the download folder/);
    assert.ok(refused.includes(downloads), refused);
  }
  assert.equal(await ok('add_download', { url: fast, folder: downloads, file_name: 'mine.bin', later: true }),
               `Added ${fast} to the main queue (not started). list_downloads shows it.`);
  console.log('folders an assistant may not use refused: ok');
}

await client.close();
console.log('done');
