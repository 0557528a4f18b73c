// Who is talking: each published audio track keeps the levels of its last half second of packets,
// from the RTP audio-level header extension when the publisher sends it, otherwise guessed from the
// Opus packet size (silence and DTX packets are a few bytes, speech tens of bytes).

const WINDOW_MS = 500;
const LOUD_DBOV = 50; // louder than -50 dBov counts as voice
const LOUD_SHARE = 0.3; // of the window's packets
const VOICE_BYTES = 20;

export class LevelMeter {
  constructor() {
    this.samples = []; // [timeMs, dBov]
  }

  /** One packet: `dBov` in 0 (loudest) .. 127 (silence), or undefined to judge `payloadBytes`. */
  observe(nowMs, dBov, payloadBytes) {
    const level = dBov ?? (payloadBytes > VOICE_BYTES ? 30 : 127);
    this.samples.push([nowMs, level]);
    this.trim(nowMs);
  }

  trim(nowMs) {
    let drop = 0;
    while (drop < this.samples.length && this.samples[drop][0] < nowMs - WINDOW_MS) drop++;
    if (drop) this.samples.splice(0, drop);
  }

  /** { active, level } with level in 0..1 (linear amplitude of the window's mean). */
  snapshot(nowMs) {
    this.trim(nowMs);
    const n = this.samples.length;
    if (!n) return { active: false, level: 0 };
    let loud = 0;
    let amplitude = 0;
    for (const [, dBov] of this.samples) {
      if (dBov < LOUD_DBOV) loud++;
      amplitude += 10 ** (-dBov / 20);
    }
    return { active: loud / n >= LOUD_SHARE, level: Math.min(1, amplitude / n) };
  }
}

/** The audio level byte of an RTP packet's extension (RFC 6464): -dBov in its low 7 bits. */
export function audioLevelOf(rtp, extId) {
  if (extId === undefined) return undefined;
  const ext = rtp.header.extensions?.find((e) => e.id === extId);
  if (!ext || !ext.payload || ext.payload.length < 1) return undefined;
  return ext.payload[0] & 0x7f;
}
