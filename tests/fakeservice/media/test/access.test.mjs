// Who gets in and who is sent away: refused tokens (on the WebSocket upgrade, on validate and as
// the SDK's connect failure), the control endpoint's remove and end reaching the clients as a
// disconnect with their reason, its own admin check, a second join of one identity, and who may
// change their own name and metadata, and a right to publish taken away taking the member's track
// out of the room, as a real server does.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { API_KEY, API_SECRET, Listener, Member, ToneSource, admin, control, lk, startServer, token, until } from './helpers.mjs';
import { joinToken, signToken } from '../token.mjs';

let server;
before(async () => {
  server = await startServer();
});
after(async () => {
  await server?.stop();
  await lk.dispose();
});

const nowS = () => Math.floor(Date.now() / 1000);
const refused = [
  { name: 'a wrong signature', token: () => joinToken(API_KEY, 'not-the-secret', { identity: 'eve', room: 'club' }), reason: /signature/ },
  { name: 'an unknown API key', token: () => joinToken('other-key', API_SECRET, { identity: 'eve', room: 'club' }), reason: /API key/ },
  { name: 'an expired token', token: () => joinToken(API_KEY, API_SECRET, { identity: 'eve', room: 'club', nowS: nowS() - 7200, ttlS: 3600 }), reason: /expired/ },
  { name: 'a token not valid yet', token: () => signToken(API_KEY, API_SECRET, { sub: 'eve', nbf: nowS() + 3600, exp: nowS() + 7200, video: { roomJoin: true, room: 'club' } }), reason: /not valid yet/ },
  { name: "another room's token", token: () => token('eve', 'other-room'), reason: /another room/ },
  { name: 'a token without a join grant', token: () => signToken(API_KEY, API_SECRET, { sub: 'eve', exp: nowS() + 60, video: { room: 'club' } }), reason: /grant/ },
  { name: 'no token at all', token: () => '', reason: /no authorization/ },
  { name: 'a token that is not a JWT', token: () => 'not.a-token', reason: /invalid token/ },
];

/** Status and body of a WebSocket upgrade on `path`. */
function upgrade(path, tokenValue) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${server.http}${path}`, {
      headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', ...(tokenValue ? { authorization: `Bearer ${tokenValue}` } : {}) },
    });
    req.on('upgrade', (res, socket) => {
      socket.destroy();
      resolve({ status: res.statusCode, body: '' });
    });
    req.on('response', (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('refused tokens: 401 on the upgrade and on validate, and the SDK fails to connect', { timeout: 120000 }, async (t) => {
  for (const c of refused) {
    await t.test(c.name, async () => {
      const tok = c.token();
      for (const path of ['/rooms/club/rtc/v1?join_request=', '/rooms/club/rtc']) {
        const up = await upgrade(path, tok);
        assert.equal(up.status, 401, `${path}: ${up.body}`);
        assert.match(up.body, c.reason);
      }
      for (const path of ['/rooms/club/rtc/v1/validate', '/rooms/club/rtc/validate']) {
        const res = await fetch(`${server.http}${path}`, { headers: tok ? { authorization: `Bearer ${tok}` } : {} });
        assert.equal(res.status, 401, path);
        assert.match(await res.text(), c.reason);
      }
      const eve = new Member('eve');
      await assert.rejects(eve.join(server, 'club', {}, tok), /401/);
    });
  }
  const ok = await fetch(`${server.http}/rooms/club/rtc/v1/validate`, { headers: { authorization: `Bearer ${token('amy', 'club')}` } });
  assert.equal(ok.status, 200);
  assert.equal(await ok.text(), 'success');
  const byQuery = await fetch(`${server.http}/rooms/club/rtc/validate?access_token=${token('amy', 'club')}`);
  assert.equal(byQuery.status, 200);
});

test('the control endpoint removes one participant and ends a room, each with its reason', { timeout: 120000 }, async () => {
  const members = ['alice', 'bob', 'carol'].map((id) => new Member(id));
  try {
    for (const m of members) await m.join(server, 'book-club');
    const [alice, bob, carol] = members;
    const list = await control(server, 'GET', '/control/rooms/book-club/participants', 'book-club');
    assert.equal(list.status, 200);
    assert.deepEqual(list.body.participants.map((p) => p.identity).sort(), ['alice', 'bob', 'carol']);

    const removed = await control(server, 'POST', '/control/rooms/book-club/participants/bob/remove', 'book-club');
    assert.deepEqual([removed.status, removed.body], [200, { removed: 1 }]);
    await bob.waitFor('left', (e) => e.reason === lk.DisconnectReason.PARTICIPANT_REMOVED);
    await alice.waitFor('disconnected', (e) => e.who === 'bob');
    await carol.waitFor('disconnected', (e) => e.who === 'bob');
    const again = await control(server, 'POST', '/control/rooms/book-club/participants/bob/remove', 'book-club');
    assert.equal(again.status, 404);
    const gone = await control(server, 'POST', '/control/rooms/book-club/participants/bob/reconnect', 'book-club');
    assert.equal(gone.status, 404);

    const ended = await control(server, 'POST', '/control/rooms/book-club/end', 'book-club');
    assert.deepEqual([ended.status, ended.body], [200, { removed: 2 }]);
    for (const m of [alice, carol]) await m.waitFor('left', (e) => e.reason === lk.DisconnectReason.ROOM_DELETED);
    const empty = await control(server, 'GET', '/control/rooms/book-club/participants', 'book-club');
    assert.deepEqual(empty.body.participants, []);
  } finally {
    for (const m of members) await m.leave();
  }
});

test('the control endpoint wants an admin token for its room', async () => {
  const cases = [
    ['no token', ''],
    ['a join token', token('alice', 'book-club')],
    ["another room's admin token", admin('other-room')],
    ['an admin token signed with another secret', signToken(API_KEY, 'wrong', { sub: 'x', exp: nowS() + 60, video: { roomAdmin: true, room: 'book-club' } })],
  ];
  for (const [name, tok] of cases) {
    for (const [method, route] of [['GET', '/control/rooms/book-club/participants'], ['POST', '/control/rooms/book-club/end'], ['POST', '/control/rooms/book-club/participants/alice/remove'], ['POST', '/control/rooms/book-club/participants/alice/reconnect']]) {
      const res = await control(server, method, route, 'book-club', tok);
      assert.equal(res.status, 401, `${name}: ${method} ${route}`);
    }
  }
  const unknown = await control(server, 'GET', '/control/rooms/book-club/nothing', 'book-club');
  assert.equal(unknown.status, 404);
});

test('a second join of one identity sends the first away as a duplicate', { timeout: 60000 }, async () => {
  const first = new Member('alice');
  const second = new Member('alice');
  const bob = new Member('bob');
  try {
    await bob.join(server, 'dup');
    await first.join(server, 'dup');
    await bob.waitFor('connected', (e) => e.who === 'alice');
    await second.join(server, 'dup');
    await first.waitFor('left', (e) => e.reason === lk.DisconnectReason.DUPLICATE_IDENTITY);
    assert.ok(second.room.isConnected);
    await until(() => bob.room.remoteParticipants.get('alice')?.sid === second.room.localParticipant.sid, "bob to list alice's second session");
  } finally {
    for (const m of [first, second, bob]) await m.leave();
  }
});

test('a member with the metadata grant renames itself for everyone; one without it is refused', { timeout: 60000 }, async () => {
  const amy = new Member('amy');
  const ben = new Member('ben');
  const R = lk.RoomEvent;
  const seen = [];
  ben.room.on(R.ParticipantNameChanged, (name, p) => seen.push(['name', p.identity, name]));
  ben.room.on(R.ParticipantMetadataChanged, (metadata, p) => seen.push(['metadata', p.identity, metadata]));
  try {
    await amy.join(server, 'names', {}, token('amy', 'names', { name: 'Amy', grant: { canUpdateOwnMetadata: true } }));
    await ben.join(server, 'names', {}, token('ben', 'names', { name: 'Ben' }));
    await amy.room.localParticipant.updateName('Amy Adams');
    await amy.room.localParticipant.updateMetadata('{"role":"host"}');
    await until(() => seen.some((e) => e[0] === 'name' && e[2] === 'Amy Adams') && seen.some((e) => e[0] === 'metadata' && e[2] === '{"role":"host"}'), "ben to see amy's new name and metadata");

    await ben.room.localParticipant.updateName('Somebody Else').catch(() => {});
    const list = await control(server, 'GET', '/control/rooms/names/participants', 'names');
    const names = Object.fromEntries(list.body.participants.map((p) => [p.identity, p.name]));
    assert.deepEqual(names, { amy: 'Amy Adams', ben: 'Ben' });
  } finally {
    await amy.leave();
    await ben.leave();
  }
});

test('a right to publish taken away takes the track out of the room and tells both sides', { timeout: 120000 }, async () => {
  const room = 'stage';
  const alice = new Member('alice');
  const bob = new Member('bob');
  const tone = new ToneSource(8000, 1000);
  let heard;
  try {
    await alice.join(server, room, {}, token('alice', room, { canPublish: true }));
    await bob.join(server, room);
    const publication = await tone.publish(alice);
    await bob.waitFor('subscribed', (e) => e.who === 'alice');
    heard = new Listener(bob.trackOf('alice'));
    await until(() => heard.windows.slice(-3).length === 3 && heard.windows.slice(-3).every((w) => w.tone > 2000), 'the tone at bob', 15000);

    const update = await control(server, 'POST', `/control/rooms/${room}/participants/alice/update`, room, admin(room), { canPublish: false });
    assert.equal(update.status, 200);
    // The SDK takes the server's word on alice's own track as a right to publish gone.
    await alice.waitFor('permission', (e) => e.who === 'alice' && e.canPublish === false, 10000);
    await bob.waitFor('unpublished', (e) => e.who === 'alice' && e.sid === publication.sid, 10000);
    const list = await control(server, 'GET', `/control/rooms/${room}/participants`, room);
    const listed = list.body.participants.find((p) => p.identity === 'alice');
    assert.deepEqual(listed.tracks, [], 'nothing of alice is published');
  } finally {
    await heard?.stop();
    await tone.stop();
    await alice.leave();
    await bob.leave();
  }
});
