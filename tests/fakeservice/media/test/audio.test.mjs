// Two SDK participants on one room of the media server, over one peer connection (/rtc/v1) and
// over two (/rtc): they see each other, a tone published by one is heard by the other well above
// what arrives while it is muted, it comes back on unmute, the talker is an active speaker, a track
// taken down and published again is heard again, and a leave reaches the other side. Then one listener with four talkers, which needs more receive
// sections than the SDK offers at first and must get each voice on its own track. Last, a track
// published while the offer before it still waits for its answer.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { Listener, Member, ToneSource, dB, lk, mean, startServer, until } from './helpers.mjs';

after(() => lk.dispose());

/** The listener's last five windows since `since` all carry the 1 kHz tone. */
const loud = (l, since = 0) => {
  const w = l.after(since).slice(-5);
  return w.length === 5 && w.every((x) => x.tone > 2000);
};

const modes = [
  { name: 'one peer connection', single: true },
  { name: 'two peer connections', single: false },
];

for (const mode of modes) {
  test(`two members hear each other over ${mode.name}`, { timeout: 120000 }, async () => {
    const server = await startServer();
    const alice = new Member('alice');
    const bob = new Member('bob');
    const tones = [];
    const listeners = [];
    try {
      await alice.join(server, 'club', { singlePeerConnection: mode.single });
      await bob.join(server, 'club', { singlePeerConnection: mode.single });
      await alice.waitFor('connected', (e) => e.who === 'bob');
      assert.ok(bob.room.remoteParticipants.has('alice'), 'bob lists alice from the join');

      const aliceTone = new ToneSource(8000, 1000);
      const bobTone = new ToneSource(8000, 1000);
      tones.push(aliceTone, bobTone);
      await aliceTone.publish(alice);
      await bobTone.publish(bob);
      for (const [me, other] of [[alice, 'bob'], [bob, 'alice']]) {
        await me.waitFor('published', (e) => e.who === other);
        await me.waitFor('subscribed', (e) => e.who === other);
      }

      const atBob = new Listener(bob.trackOf('alice'));
      const atAlice = new Listener(alice.trackOf('bob'));
      listeners.push(atBob, atAlice);
      await until(() => loud(atBob, 0), 'the tone at bob', 15000);
      await until(() => loud(atAlice, 0), 'the tone at alice', 15000);
      await bob.waitFor('speakers', (e) => e.who.includes('alice'));
      const on = mean(atBob.windows.slice(-5).map((w) => w.tone));

      const mutedAt = Date.now();
      aliceTone.setMuted(true);
      await bob.waitFor('muted', (e) => e.who === 'alice');
      await until(() => {
        const w = atBob.after(mutedAt).slice(-5);
        return w.length === 5 && w.every((x) => x.tone < on / 100);
      }, 'the tone to stop at bob', 10000);
      const off = mean(atBob.windows.slice(-5).map((w) => w.tone));
      assert.ok(dB(on, off) >= 20, `1 kHz at bob: ${on.toFixed(1)} with the tone, ${off.toFixed(1)} muted`);
      await bob.waitFor('speakers', (e) => e.at > mutedAt && !e.who.includes('alice'));
      assert.ok(loud(atAlice, mutedAt), "bob's tone still reaches alice");

      const unmutedAt = Date.now();
      aliceTone.setMuted(false);
      await bob.waitFor('unmuted', (e) => e.who === 'alice');
      await until(() => loud(atBob, unmutedAt), 'the tone at bob after unmuting', 10000);

      // Taken down and published again: the new track reaches bob on its own (possibly reused) section.
      const firstSid = aliceTone.publication.sid;
      await aliceTone.stop();
      await alice.room.localParticipant.unpublishTrack(firstSid);
      await bob.waitFor('unpublished', (e) => e.who === 'alice' && e.sid === firstSid);
      const again = new ToneSource(8000, 1000);
      tones.push(again);
      const second = await again.publish(alice);
      await bob.waitFor('subscribed', (e) => e.who === 'alice' && e.sid === second.sid);
      const republishedAt = Date.now();
      const atBobAgain = new Listener(bob.subscribed.get(`alice/${second.sid}`));
      listeners.push(atBobAgain);
      await until(() => loud(atBobAgain, republishedAt), 'the republished tone at bob', 10000);

      await alice.leave();
      await bob.waitFor('disconnected', (e) => e.who === 'alice');
      assert.ok(!bob.room.remoteParticipants.has('alice'));
    } finally {
      for (const l of listeners) await l.stop();
      for (const t of tones) await t.stop();
      await alice.leave();
      await bob.leave();
      await server.stop();
    }
  });

  test(`one listener gets four voices, each on its own track, over ${mode.name}`, { timeout: 120000 }, async () => {
    const server = await startServer();
    const hz = [400, 700, 1000, 1300];
    const talkers = hz.map((_, i) => new Member(`talker${i}`));
    const listener = new Member('listener');
    const tones = [];
    const listeners = new Map();
    try {
      await listener.join(server, 'stage', { singlePeerConnection: mode.single });
      for (const [i, t] of talkers.entries()) {
        await t.join(server, 'stage', { singlePeerConnection: mode.single });
        const tone = new ToneSource(6000, hz[i]);
        tones.push(tone);
        await tone.publish(t);
      }
      for (const t of talkers) await listener.waitFor('subscribed', (e) => e.who === t.identity, 20000);
      for (const t of talkers) listeners.set(t.identity, new Listener(listener.trackOf(t.identity), hz));

      // Each track carries its own talker's frequency, far above the other talkers'.
      for (const [i, t] of talkers.entries()) {
        const l = listeners.get(t.identity);
        await until(() => {
          const w = l.windows.slice(-5);
          return w.length === 5 && w.every((x) => x.levels[hz[i]] > 1500);
        }, `the ${hz[i]} Hz voice of ${t.identity}`, 15000);
        const w = l.windows.slice(-5);
        const own = mean(w.map((x) => x.levels[hz[i]]));
        for (const [j, f] of hz.entries()) {
          if (j === i) continue;
          const other = mean(w.map((x) => x.levels[f]));
          assert.ok(dB(own, other) >= 20, `${t.identity}'s track: ${own.toFixed(0)} at ${hz[i]} Hz, ${other.toFixed(0)} at ${f} Hz`);
        }
      }
    } finally {
      for (const l of listeners.values()) await l.stop();
      for (const t of tones) await t.stop();
      for (const t of talkers) await t.leave();
      await listener.leave();
      await server.stop();
    }
  });
}

// The library once locked its publisher for good when a second negotiation was asked for while an
// offer waited for its answer: the track published then never reached anyone. It negotiates that
// way where the server turns fast publishing off. A server that holds its answers makes the moment
// certain.
test('a track published while the offer before it waits for its answer is heard, one peer connection', { timeout: 120000 }, async () => {
  const server = await startServer([], ['--answer-delay-ms', '2000', '--no-fast-publish']);
  const listener = new Member('listener');
  const talker = new Member('talker');
  const tones = [];
  const listeners = [];
  try {
    await listener.join(server, 'slow', { singlePeerConnection: true });
    await talker.join(server, 'slow', { singlePeerConnection: true });
    const held = () => server.logLines().filter((l) => l.includes('talker: answer held')).length;
    // The listener's track makes the server ask the talker for an offer, the talker's second.
    const listenerTone = new ToneSource(6000, 400);
    tones.push(listenerTone);
    await listenerTone.publish(listener);
    await until(() => held() >= 2, "the talker's offer for the listener's track to be held", 20000);

    const tone = new ToneSource(8000, 1000);
    tones.push(tone);
    await tone.publish(talker);
    await listener.waitFor('subscribed', (e) => e.who === 'talker', 20000);
    const at = new Listener(listener.trackOf('talker'));
    listeners.push(at);
    await until(() => loud(at), 'the tone at the listener', 15000);
    await talker.waitFor('subscribed', (e) => e.who === 'listener', 20000);
  } finally {
    for (const l of listeners) await l.stop();
    for (const t of tones) await t.stop();
    await talker.leave();
    await listener.leave();
    await server.stop();
  }
});
