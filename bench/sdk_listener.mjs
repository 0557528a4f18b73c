#!/usr/bin/env node
// The official SDK as a listening member, for hangout_media_bench to set beside the program: joins a
// room of the local media server through @livekit/rtc-node, reads every remote audio track as a
// stream of 48 kHz two-channel frames (what the program asks the library for) and looks at each
// frame as it arrives. On stdout: "joined", "tracks N" whenever the number of streams changes, and
// "onset NS" for every frame whose 1 kHz level rises to DB or more after at least 200 ms below
// DB - 20, stamped with the steady clock (CLOCK_MONOTONIC, as the program's members stamp); and
// "dip NS DB" for every short drop of a steady tone in a stream, by bench/tone_dips.h's rule (5 ms
// windows 6 dB or more under the tone once it held for half a second); and about every second
// "frames IDENTITY NS TOTAL", the frames each speaker's stream has handed over so far.
//
//   node sdk_listener.mjs --url ws://127.0.0.1:PORT/rooms/ROOM --room ROOM --api-key KEY [--db -40]
//   The API secret comes from SONVELA_MEDIA_API_SECRET. Leaves and exits 0 on SIGTERM.
import { loadRtcNode } from '../tests/fakeservice/media/deps.mjs';
import { joinToken } from '../tests/fakeservice/media/token.mjs';
import { leaveOnSignal, memberArgs } from './sdk_member.mjs';

const RATE = 48000;
const CHANNELS = 2;

const args = memberArgs('sdk-listener', { '--db': 'db' }, { db: -40 });
const onsetDb = Number(args.db);
const say = (line) => process.stdout.write(`${line}\n`);

// The 1 kHz level of the left channel of `frames` interleaved frames from `first`, in dB of full scale.
function toneDb(data, frames, first = 0) {
  const coeff = 2 * Math.cos((2 * Math.PI * 1000) / RATE);
  let s1 = 0;
  let s2 = 0;
  for (let i = first; i < first + frames; i++) {
    const s0 = data[i * CHANNELS] / 32768 + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const amplitude = (2 * Math.sqrt(Math.max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0))) / frames;
  return 20 * Math.log10(Math.max(amplitude, 1e-8));
}

// bench/tone_dips.h, the same rule.
class ToneDips {
  constructor() {
    this.seeded = false;
    this.steady = false;
    this.inDip = false;
    this.steadyRun = 0;
    this.level = 0;
  }

  feed(db) {
    if (!this.seeded) {
      if (db >= -40) {
        this.seeded = true;
        this.level = db;
      }
      return false;
    }
    if (Math.abs(db - this.level) <= 3) {
      this.level += (db - this.level) * 0.05;
      this.inDip = false;
      if (this.steadyRun < 100) this.steadyRun++;
      else this.steady = true;
      return false;
    }
    if (!this.steady) {
      this.steadyRun = 0;
      this.level = db;
      return false;
    }
    if (db > this.level) {
      this.inDip = false;
      return false;
    }
    if (db > this.level - 6 || this.inDip) return false;
    this.inDip = true;
    return true;
  }
}

const DIP_WINDOW = 240; // 5 ms

const lk = loadRtcNode();
const { Room, RoomEvent, AudioStream, TrackKind } = lk;
const room = new Room();
let streams = 0;

async function listen(track, who) {
  const stream = new AudioStream(track, { sampleRate: RATE, numChannels: CHANNELS });
  say(`tracks ${++streams}`);
  let quietSince = null;
  const dips = new ToneDips();
  let frames = 0;
  let counted = 0n;
  try {
    for await (const frame of stream) {
      const now = process.hrtime.bigint();
      // How many frames the library hands over against the steady clock: its playout clock.
      frames += frame.samplesPerChannel;
      if (now - counted >= 1_000_000_000n) {
        say(`frames ${who} ${now} ${frames}`);
        counted = now;
      }
      for (let first = 0; first + DIP_WINDOW <= frame.samplesPerChannel; first += DIP_WINDOW) {
        const windowDb = toneDb(frame.data, DIP_WINDOW, first);
        if (dips.feed(windowDb)) say(`dip ${now} ${windowDb.toFixed(1)}`);
      }
      const db = toneDb(frame.data, frame.samplesPerChannel);
      if (db < onsetDb - 20) {
        quietSince ??= now;
      } else if (db >= onsetDb && quietSince !== null && now - quietSince >= 200_000_000n) {
        say(`onset ${now}`);
        quietSince = null;
      } else if (db >= onsetDb) {
        quietSince = null;
      }
    }
  } catch {
    // the track went away
  }
  say(`tracks ${--streams}`);
}

room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
  if (track.kind === TrackKind.KIND_AUDIO) listen(track, participant.identity);
});

leaveOnSignal(room, lk);

const token = joinToken(args.apiKey, args.secret, { identity: 'bench_sdk_listener', name: 'SDK listener', room: args.room });
await room.connect(args.url, token, { autoSubscribe: true, dynacast: false });
say('joined');
