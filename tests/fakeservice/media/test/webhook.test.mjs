// What the local service hears of a room through the webhook: every join and leave in the order
// they happened, each signed over its exact body, a leave with its reason (the member's own, a
// removal, the room's end, a second join of one identity); and a webhook address off 127.0.0.1 is
// refused at the start.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import http from 'node:http';
import { API_KEY, API_SECRET, Member, control, lk, mediaDir, startServer, until } from './helpers.mjs';
import { verifyToken } from '../token.mjs';

let server;
let service;
const calls = [];

before(async () => {
  service = http.createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      calls.push({ path: req.url, auth: req.headers.authorization ?? '', body });
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('{}');
    });
  });
  await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
  server = await startServer([], ['--webhook', `http://127.0.0.1:${service.address().port}/media/webhook`]);
});
after(async () => {
  await server?.stop();
  service?.close();
  await lk.dispose();
});

/** The events heard for `room`, each checked for its signature over its body. */
function heardIn(room) {
  return calls
    .map((call) => {
      assert.equal(call.path, '/media/webhook');
      assert.match(call.auth, /^Bearer /);
      const claims = verifyToken(call.auth.slice(7), API_KEY, API_SECRET);
      assert.equal(claims.sha256, crypto.createHash('sha256').update(call.body).digest('base64url'), 'signed over this body');
      return JSON.parse(call.body);
    })
    .filter((e) => e.room.name === room);
}

const summary = (events) => events.map((e) => [e.event, e.participant.identity, e.participant.disconnectReason]);

test('joins and leaves reach the service in order, each leave with its reason', { timeout: 120000 }, async () => {
  const [alice, bob, carol] = ['alice', 'bob', 'carol'].map((id) => new Member(id));
  const again = new Member('carol');
  try {
    for (const m of [alice, bob, carol]) await m.join(server, 'club');
    await bob.leave();
    await until(() => heardIn('club').length === 4, 'the leave to be heard');
    await again.join(server, 'club');
    await carol.waitFor('left', (e) => e.reason === lk.DisconnectReason.DUPLICATE_IDENTITY);
    const removed = await control(server, 'POST', '/control/rooms/club/participants/alice/remove', 'club');
    assert.equal(removed.status, 200);
    await control(server, 'POST', '/control/rooms/club/end', 'club');
    await until(() => heardIn('club').length === 8, 'every event to be heard');
    assert.deepEqual(summary(heardIn('club')), [
      ['participant_joined', 'alice', undefined],
      ['participant_joined', 'bob', undefined],
      ['participant_joined', 'carol', undefined],
      ['participant_left', 'bob', 'CLIENT_INITIATED'],
      ['participant_left', 'carol', 'DUPLICATE_IDENTITY'],
      ['participant_joined', 'carol', undefined],
      ['participant_left', 'alice', 'PARTICIPANT_REMOVED'],
      ['participant_left', 'carol', 'ROOM_DELETED'],
    ]);
    const events = heardIn('club');
    for (const e of events) assert.equal(typeof e.participant.joinedAtMs, 'number');
    // The second carol is a connection of its own, joined after the first.
    assert.ok(events[5].participant.joinedAtMs >= events[2].participant.joinedAtMs);
    assert.notEqual(events[5].participant.sid, events[2].participant.sid);
  } finally {
    for (const m of [alice, bob, carol, again]) await m.leave();
  }
});

test('a webhook address off 127.0.0.1 is refused at the start', () => {
  for (const url of ['http://192.0.2.1:9/media/webhook', 'https://127.0.0.1:9/media/webhook', 'not a url']) {
    const run = spawnSync(process.execPath, ['server.mjs', '--api-key', API_KEY, '--webhook', url], {
      cwd: mediaDir,
      env: { ...process.env, SONVELA_MEDIA_API_SECRET: API_SECRET },
      encoding: 'utf8',
      timeout: 20000,
    });
    assert.equal(run.status, 2, `${url}: ${run.stderr}`);
    assert.match(run.stderr, /--webhook/);
  }
});
