// The seeded speaker: a member joining its room lists it, hears a voice (not silence) and sees it
// among the active speakers; ending the room makes the speaker exit.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { Listener, Member, control, lk, startSeedSpeaker, startServer, until, within } from './helpers.mjs';
import { parseWav, resample } from '../clip.mjs';

after(() => lk.dispose());

test('a newcomer hears the seeded speaker', { timeout: 120000 }, async () => {
  const server = await startServer();
  const speaker = await startSeedSpeaker(server, 'hg-book-club');
  const newcomer = new Member('newcomer');
  let listener;
  try {
    await newcomer.join(server, 'hg-book-club');
    const theo = newcomer.room.remoteParticipants.get('theo_w');
    assert.ok(theo, 'the speaker is listed from the join');
    assert.equal(theo.name, 'Theo Whitfield');
    await newcomer.waitFor('subscribed', (e) => e.who === 'theo_w', 15000);
    listener = new Listener(newcomer.trackOf('theo_w'));
    // The clip has a pause between repeats, so the voice is looked for over a few seconds.
    await until(() => listener.windows.some((w) => w.rms > 500), 'a voice from the seeded speaker', 15000);
    await newcomer.waitFor('speakers', (e) => e.who.includes('theo_w'), 15000);

    const ended = await control(server, 'POST', '/control/rooms/hg-book-club/end', 'hg-book-club');
    assert.equal(ended.status, 200);
    const code = await within(new Promise((r) => speaker.child.once('exit', r)), 'the speaker to exit after the room ended', 15000);
    assert.equal(code, 0);
  } finally {
    await listener?.stop();
    await newcomer.leave();
    await speaker.stop();
    await server.stop();
  }
});

test('WAV files: espeak-ng streaming lengths, stereo, refusals; resampling keeps the length ratio', () => {
  const wav = (channels, rate, samples, { dataSize, bits = 16, format = 1 } = {}) => {
    const data = Buffer.alloc(samples.length * 2);
    samples.forEach((s, i) => data.writeInt16LE(s, i * 2));
    const head = Buffer.alloc(44);
    head.write('RIFF', 0);
    head.writeUInt32LE(36 + data.length, 4);
    head.write('WAVE', 8);
    head.write('fmt ', 12);
    head.writeUInt32LE(16, 16);
    head.writeUInt16LE(format, 20);
    head.writeUInt16LE(channels, 22);
    head.writeUInt32LE(rate, 24);
    head.writeUInt32LE(rate * channels * 2, 28);
    head.writeUInt16LE(channels * 2, 32);
    head.writeUInt16LE(bits, 34);
    head.write('data', 36);
    head.writeUInt32LE(dataSize ?? data.length, 40);
    return Buffer.concat([head, data]);
  };
  assert.deepEqual([...parseWav(wav(1, 22050, [1, -2, 3])).samples], [1, -2, 3]);
  // A streamed file declares more data than it holds.
  assert.deepEqual([...parseWav(wav(1, 22050, [5, 6], { dataSize: 0xffffffff })).samples], [5, 6]);
  assert.deepEqual([...parseWav(wav(2, 48000, [10, 20, -10, -30])).samples], [15, -20]);
  assert.throws(() => parseWav(Buffer.from('not a wav file at all')), /WAV/);
  assert.throws(() => parseWav(wav(1, 8000, [1], { bits: 8 })), /16-bit/);
  assert.throws(() => parseWav(wav(1, 8000, [1], { format: 3 })), /16-bit/);
  assert.equal(resample(new Int16Array(22050), 22050, 48000).length, 48000);
  assert.deepEqual([...resample(Int16Array.from([0, 100]), 1, 2)], [0, 50, 100, 100]);
});
