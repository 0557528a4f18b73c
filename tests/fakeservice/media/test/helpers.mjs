// Shared pieces of the media server's tests: the server and the seed speaker as child processes,
// SDK participants (@livekit/rtc-node) with waits that have deadlines, a tone source and a listener
// that measures what arrives at 1 kHz.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadRtcFfi, loadRtcNode } from '../deps.mjs';
import { adminToken, joinToken } from '../token.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const mediaDir = path.resolve(here, '..');
export const lk = loadRtcNode();
export const API_KEY = 'test-key';
export const API_SECRET = 'test-secret-0123456789';
export const RATE = 48000;

const children = new Set();
const killAll = () => {
  for (const c of children) c.kill('SIGKILL');
};
process.on('exit', killAll);
// Nothing here may hang a test run: a stuck file is ended, children and all.
setTimeout(() => {
  process.stderr.write('media test: overall deadline passed\n');
  killAll();
  process.exit(1);
}, 240000).unref();

/** Resolves when `check()` is true; rejects with `what` after `ms`. */
export async function until(check, what, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** Resolves `promise`, or rejects with `what` after `ms`. */
export function within(promise, what, ms = 10000) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

/** Starts a child reading its stdout lines; resolves to { child, line } at the first line matching `ready`. */
function startChild(args, ready, what, env = {}) {
  const child = spawn(process.execPath, args, { cwd: mediaDir, env: { ...process.env, SONVELA_MEDIA_API_SECRET: API_SECRET, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.add(child);
  child.on('exit', () => children.delete(child));
  let err = '';
  child.stderr.on('data', (d) => {
    err += d;
    if (process.env.MEDIA_TEST_VERBOSE) process.stderr.write(d);
  });
  let out = '';
  return within(
    new Promise((resolve, reject) => {
      child.stdout.on('data', (d) => {
        out += d;
        for (const l of out.split('\n')) {
          const m = l.match(ready);
          if (m) return resolve({ child, match: m, stderr: () => err });
        }
      });
      child.on('exit', (code) => reject(new Error(`${what} exited (${code}) before it was ready: ${err}`)));
    }),
    `${what} to start`,
    20000,
  );
}

export async function startServer(nodeOptions = [], serverArgs = []) {
  const { child, match, stderr } = await startChild([...nodeOptions, 'server.mjs', '--api-key', API_KEY, '--port', '0', ...serverArgs], /^media-server listening 127\.0\.0\.1:(\d+)$/, 'the media server');
  const port = Number(match[1]);
  return {
    child,
    port,
    /** The lines the server has logged so far. */
    logLines: () => stderr().split('\n'),
    url: (room) => `ws://127.0.0.1:${port}/rooms/${encodeURIComponent(room)}`,
    http: `http://127.0.0.1:${port}`,
    stop: () => stopChild(child),
  };
}

export async function startSeedSpeaker(server, room, extra = []) {
  const { child } = await startChild(['seed_speaker.mjs', '--url', server.url(room), '--room', room, '--api-key', API_KEY, ...extra], /^seed-speaker joined /, 'the seed speaker', {});
  return { child, stop: () => stopChild(child) };
}

export async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  await within(new Promise((r) => child.once('exit', r)), 'a child to stop', 5000).catch(() => child.kill('SIGKILL'));
}

export const token = (identity, room, extra = {}) => joinToken(API_KEY, API_SECRET, { identity, name: extra.name ?? identity, room, ...extra });
export const admin = (room) => adminToken(API_KEY, API_SECRET, { room });

export async function control(server, method, route, room, tokenValue = admin(room), body = undefined) {
  const headers = { authorization: `Bearer ${tokenValue}`, ...(body ? { 'content-type': 'application/json' } : {}) };
  const res = await fetch(`${server.http}${route}`, { method, headers, body: body ? JSON.stringify(body) : undefined });
  return { status: res.status, body: await res.json() };
}

/** An SDK participant with a log of what its room told it. */
export class Member {
  constructor(identity) {
    this.identity = identity;
    this.room = new lk.Room();
    this.events = [];
    this.subscribed = new Map(); // "identity/trackSid" -> RemoteTrack
    const R = lk.RoomEvent;
    const note = (type, detail) => this.events.push({ type, ...detail, at: Date.now() });
    this.room.on(R.ParticipantConnected, (p) => note('connected', { who: p.identity }));
    this.room.on(R.ParticipantDisconnected, (p) => note('disconnected', { who: p.identity }));
    this.room.on(R.TrackPublished, (pub, p) => note('published', { who: p.identity, sid: pub.sid }));
    this.room.on(R.TrackUnpublished, (pub, p) => note('unpublished', { who: p.identity, sid: pub.sid }));
    // What rtc-node 1.1.0 doesn't pass on, read from the SDK's own events of this room: its word on
    // our right to publish.
    const { FfiClient } = loadRtcFfi();
    this.ffiEvents = FfiClient.instance;
    this.onFfiEvent = (ev) => {
      const m = ev.message;
      if (m.case !== 'roomEvent' || !this.room.ffiHandle || m.value.roomHandle !== this.room.ffiHandle.handle) return;
      const r = m.value.message;
      if (r.case === 'participantPermissionChanged')
        note('permission', { who: r.value.participantIdentity, canPublish: r.value.permission?.canPublish });
    };
    this.ffiEvents.on('ffi_event', this.onFfiEvent);
    this.room.on(R.TrackSubscribed, (track, pub, p) => {
      this.subscribed.set(`${p.identity}/${pub.sid}`, track);
      note('subscribed', { who: p.identity, sid: pub.sid });
    });
    this.room.on(R.TrackMuted, (pub, p) => note('muted', { who: p.identity, sid: pub.sid }));
    this.room.on(R.TrackUnmuted, (pub, p) => note('unmuted', { who: p.identity, sid: pub.sid }));
    this.room.on(R.ActiveSpeakersChanged, (speakers) => note('speakers', { who: speakers.map((s) => s.identity) }));
    this.room.on(R.Disconnected, (reason) => note('left', { reason }));
  }

  async join(server, room, options = {}, tokenValue = token(this.identity, room)) {
    await within(this.room.connect(server.url(room), tokenValue, { autoSubscribe: true, dynacast: false, ...options }), `${this.identity} to join`, 20000);
    return this;
  }

  saw(type, pred = () => true) {
    return this.events.find((e) => e.type === type && pred(e));
  }

  waitFor(type, pred = () => true, ms = 10000) {
    return until(() => this.saw(type, pred), `${this.identity} to see ${type}`, ms);
  }

  trackOf(identity) {
    for (const [key, track] of this.subscribed) if (key.startsWith(`${identity}/`)) return track;
    return undefined;
  }

  async leave() {
    this.ffiEvents.off('ffi_event', this.onFfiEvent);
    if (this.room.isConnected) await within(this.room.disconnect(), `${this.identity} to leave`, 10000).catch(() => {});
  }
}

/** A microphone track fed with a 1 kHz tone (or silence) in real time. */
export class ToneSource {
  constructor(amplitude = 8000, hz = 1000) {
    this.amplitude = amplitude;
    this.hz = hz;
    this.source = new lk.AudioSource(RATE, 1);
    this.track = lk.LocalAudioTrack.createAudioTrack('microphone', this.source);
    this.running = false;
  }

  async publish(member) {
    this.publication = await within(
      member.room.localParticipant.publishTrack(this.track, new lk.TrackPublishOptions({ source: lk.TrackSource.SOURCE_MICROPHONE })),
      'a track to publish',
      15000,
    );
    this.running = true;
    this.loop = this.run();
    return this.publication;
  }

  async run() {
    const frame = 480;
    const start = performance.now();
    for (let n = 0; this.running; n++) {
      const data = new Int16Array(frame);
      for (let i = 0; i < frame; i++) data[i] = Math.round(this.amplitude * Math.sin((2 * Math.PI * this.hz * (n * frame + i)) / RATE));
      await this.source.captureFrame(new lk.AudioFrame(data, RATE, 1, frame));
      const ahead = start + ((n + 1) * frame * 1000) / RATE - performance.now();
      if (ahead > 0) await new Promise((r) => setTimeout(r, ahead));
    }
  }

  /** Mutes or unmutes the track through the SDK (rtc-node has no call of its own for it). */
  setMuted(muted) {
    const { FfiClient, bindings } = loadRtcFfi();
    FfiClient.instance.request({
      message: { case: 'localTrackMute', value: new bindings.LocalTrackMuteRequest({ trackHandle: this.track.ffi_handle.handle, mute: muted }) },
    });
  }

  async stop() {
    this.running = false;
    await this.loop;
  }
}

/** Amplitude of `hz` in `samples` (Goertzel), in the samples' own units. */
export function toneAmplitude(samples, hz, rate = RATE) {
  const w = (2 * Math.PI * hz) / rate;
  const coeff = 2 * Math.cos(w);
  let s1 = 0;
  let s2 = 0;
  for (const x of samples) {
    const s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return (2 * Math.sqrt(Math.max(power, 0))) / samples.length;
}

const rms = (samples) => Math.sqrt(samples.reduce((a, x) => a + x * x, 0) / Math.max(samples.length, 1));

/**
 * Reads a remote track as 48 kHz mono in 100 ms windows: { at, tone (1 kHz), rms, levels }, where
 * levels maps each of `freqs` to its amplitude.
 */
export class Listener {
  constructor(track, freqs = []) {
    this.freqs = freqs;
    this.windows = [];
    this.stream = new lk.AudioStream(track, { sampleRate: RATE, numChannels: 1 });
    this.done = this.run();
  }

  async run() {
    const size = RATE / 10;
    let buf = new Int16Array(size);
    let fill = 0;
    try {
      for await (const frame of this.stream) {
        for (const x of frame.data) {
          buf[fill++] = x;
          if (fill === size) {
            const levels = {};
            for (const hz of this.freqs) levels[hz] = toneAmplitude(buf, hz);
            this.windows.push({ at: Date.now(), tone: toneAmplitude(buf, 1000), rms: rms(buf), levels });
            buf = new Int16Array(size);
            fill = 0;
          }
        }
        if (this.stopped) break;
      }
    } catch {
      // the track went away
    }
  }

  /** Windows that began after `since` (ms since the epoch). */
  after(since) {
    return this.windows.filter((w) => w.at - 100 >= since);
  }

  async stop() {
    this.stopped = true;
    await within(this.done, 'the listener to stop', 5000).catch(() => {});
  }
}

export const dB = (a, b) => 20 * Math.log10((a + 1e-3) / (b + 1e-3));
export const mean = (xs) => xs.reduce((a, x) => a + x, 0) / Math.max(xs.length, 1);
