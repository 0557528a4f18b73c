// Tells the local service who joined and who left a room, as LiveKit's webhooks tell a real
// service: one POST of JSON per event, sent one after another in the order the events happened,
// with "Authorization: Bearer <token>" signed by the API secret (token.mjs) whose "sha256" claim is
// the body's SHA-256 (base64url), so the service knows the server sent exactly this body.
//
// Body: {"event": "participant_joined" | "participant_left", "room": {"name"},
//        "participant": {"identity", "sid", "joinedAtMs", "disconnectReason"?}, "createdAt"}
// disconnectReason (left only) is the name of LiveKit's DisconnectReason: CLIENT_INITIATED for a
// member's own leave, PARTICIPANT_REMOVED, ROOM_DELETED, DUPLICATE_IDENTITY, SIGNAL_CLOSE, …
import crypto from 'node:crypto';
import http from 'node:http';
import { signToken } from './token.mjs';

const TIMEOUT_MS = 2000;
const TOKEN_TTL_S = 60;

/** The URL if it is http on 127.0.0.1 (the only place the local service listens); else throws. */
export function checkWebhookUrl(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    throw new Error(`--webhook is not a URL: ${text}`);
  }
  if (url.protocol !== 'http:' || url.hostname !== '127.0.0.1') throw new Error('--webhook must be http://127.0.0.1:PORT/…');
  return url;
}

export class Webhook {
  constructor({ url, apiKey, apiSecret, log = () => {} }) {
    this.url = checkWebhookUrl(url);
    this.apiKey = apiKey;
    this.apiSecret = apiSecret;
    this.log = log;
    this.queue = Promise.resolve();
  }

  /** Queues one event for participant `p` (a room.mjs Participant) of `room`. */
  send(event, room, p, reason) {
    const participant = { identity: p.identity, sid: p.sid, joinedAtMs: p.joinedAt };
    if (reason !== undefined) participant.disconnectReason = reason;
    const body = JSON.stringify({ event, room: { name: room }, participant, createdAt: Math.floor(Date.now() / 1000) });
    this.queue = this.queue.then(() => this.post(body, `${event} ${p.identity} ${room}`));
  }

  /** Resolves once every queued event was sent or given up. */
  drain() {
    return this.queue;
  }

  /** Always resolves: a service that is away (stopping, say) loses the event, and the log says so. */
  post(body, what) {
    const nowS = Math.floor(Date.now() / 1000);
    const sha256 = crypto.createHash('sha256').update(body).digest('base64url');
    const token = signToken(this.apiKey, this.apiSecret, { sub: 'media-server', nbf: nowS, exp: nowS + TOKEN_TTL_S, sha256 });
    return new Promise((resolve) => {
      const req = http.request(this.url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), Authorization: `Bearer ${token}` },
        timeout: TIMEOUT_MS,
      });
      req.on('response', (res) => {
        res.resume();
        if (res.statusCode !== 200) this.log(`webhook ${what}: HTTP ${res.statusCode}`);
        resolve();
      });
      req.on('timeout', () => req.destroy(new Error('no answer')));
      req.on('error', (err) => {
        this.log(`webhook ${what}: ${err.message}`);
        resolve();
      });
      req.end(body);
    });
  }
}
