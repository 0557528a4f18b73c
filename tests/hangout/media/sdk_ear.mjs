#!/usr/bin/env node
// The official SDK as a member beside the program's, for the media tests: joins a room of the local
// media server through @livekit/rtc-node, reads every remote audio track as 48 kHz mono and says
// on stdout, for each 100 ms of each, how loud 1 kHz is in it; it also publishes a 1 kHz tone of
// its own, muted or not, for the program's members to hear.
//
//   node sdk_ear.mjs --url ws://127.0.0.1:PORT/rooms/ROOM --room ROOM --api-key KEY
//                    [--identity sdk_ear] [--tone on|muted|none]
//   The API secret comes from SONVELA_MEDIA_API_SECRET. Leaves and exits 0 on SIGTERM.
//
// Lines: "joined", "track IDENTITY SID" and "untrack IDENTITY SID" as a microphone comes and goes,
// "muted IDENTITY" and "unmuted IDENTITY", and "level IDENTITY NS DB" (NS the steady clock,
// CLOCK_MONOTONIC as the program's members stamp, at the window's end; DB the 1 kHz amplitude in
// dB of full scale).
import { loadRtcNode } from '../../fakeservice/media/deps.mjs';
import { joinToken } from '../../fakeservice/media/token.mjs';
import { leaveOnSignal, memberArgs } from '../../../bench/sdk_member.mjs';

const RATE = 48000;
const WINDOW = RATE / 10;

const args = memberArgs('sdk-ear', { '--identity': 'identity', '--tone': 'tone' }, { identity: 'sdk_ear', tone: 'on' });
const say = (line) => process.stdout.write(`${line}\n`);

function toneDb(samples) {
  const coeff = 2 * Math.cos((2 * Math.PI * 1000) / RATE);
  let s1 = 0;
  let s2 = 0;
  for (const x of samples) {
    const s0 = x / 32768 + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const amplitude = (2 * Math.sqrt(Math.max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0))) / samples.length;
  return 20 * Math.log10(Math.max(amplitude, 1e-8));
}

const lk = loadRtcNode();
const { Room, RoomEvent, AudioStream, AudioSource, AudioFrame, LocalAudioTrack, TrackKind, TrackPublishOptions, TrackSource } = lk;
const room = new Room();

async function listen(track, identity) {
  const stream = new AudioStream(track, { sampleRate: RATE, numChannels: 1 });
  let window = new Int16Array(WINDOW);
  let fill = 0;
  try {
    for await (const frame of stream) {
      for (const x of frame.data) {
        window[fill++] = x;
        if (fill === WINDOW) {
          say(`level ${identity} ${process.hrtime.bigint()} ${toneDb(window).toFixed(1)}`);
          window = new Int16Array(WINDOW);
          fill = 0;
        }
      }
    }
  } catch {
    // the track went away
  }
}

room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
  if (track.kind !== TrackKind.KIND_AUDIO) return;
  say(`track ${participant.identity} ${publication.sid}`);
  listen(track, participant.identity);
});
room.on(RoomEvent.TrackUnsubscribed, (track, publication, participant) => say(`untrack ${participant.identity} ${publication.sid}`));
room.on(RoomEvent.TrackMuted, (publication, participant) => say(`muted ${participant.identity}`));
room.on(RoomEvent.TrackUnmuted, (publication, participant) => say(`unmuted ${participant.identity}`));

leaveOnSignal(room, lk);

const token = joinToken(args.apiKey, args.secret, { identity: args.identity, name: 'SDK ear', room: args.room });
await room.connect(args.url, token, { autoSubscribe: true, dynacast: false });
say('joined');

if (args.tone !== 'none') {
  const source = new AudioSource(RATE, 1);
  const track = LocalAudioTrack.createAudioTrack('microphone', source);
  const options = new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE });
  await room.localParticipant.publishTrack(track, options);
  if (args.tone === 'muted') {
    // rtc-node 1.1.0 has no call of its own for it: the SDK's request, as the media tests send it.
    const { loadRtcFfi } = await import('../../fakeservice/media/deps.mjs');
    const { FfiClient, bindings } = loadRtcFfi();
    FfiClient.instance.request({
      message: { case: 'localTrackMute', value: new bindings.LocalTrackMuteRequest({ trackHandle: track.ffi_handle.handle, mute: true }) },
    });
  }
  say('publishing');
  // A tone at a quarter of full scale, in real time (10 ms frames on a clock), silence when muted.
  const frame = 480;
  const start = performance.now();
  for (let n = 0; ; n++) {
    const data = new Int16Array(frame);
    if (args.tone === 'on')
      for (let i = 0; i < frame; i++) data[i] = Math.round(8000 * Math.sin((2 * Math.PI * 1000 * (n * frame + i)) / RATE));
    await source.captureFrame(new AudioFrame(data, RATE, 1, frame));
    const ahead = start + ((n + 1) * frame * 1000) / RATE - performance.now();
    if (ahead > 0) await new Promise((r) => setTimeout(r, ahead));
  }
}
