#!/usr/bin/env node
// The local media server: LiveKit's signalling over WebSocket and real WebRTC (werift) on
// 127.0.0.1, forwarding every published audio track to the other participants of its room.
//
// Command line:
//   node server.mjs --api-key KEY [--port N] [--port-file PATH] [--webhook URL] [--quiet]
//   The API secret comes from the environment variable SONVELA_MEDIA_API_SECRET or from
//   --api-secret-file PATH (first line), never from the command line, where every local user
//   could read it. --port 0 (the default) takes an ephemeral port. When listening, the server
//   prints one line on stdout, "media-server listening 127.0.0.1:PORT", and writes PORT to
//   --port-file when given. SIGTERM or SIGINT sends every participant a leave (server shutdown).
//   --webhook http://127.0.0.1:PORT/PATH: every join and leave of a participant is posted there
//   (webhook.mjs), so the local service counts who is in each room.
//
// Client URLs: ws://127.0.0.1:PORT/rooms/ROOM (ROOM URL-escaped) or ws://127.0.0.1:PORT; the SDK
// appends /rtc/v1 (one peer connection) or /rtc (two), and on failure GETs .../validate. The
// token (token.mjs) goes in "Authorization: Bearer", or in ?access_token= on the /rtc path. With
// /rooms/ROOM a token for another room is refused; without it the token's room is joined.
// A refused token answers HTTP 401 with the reason as text, on the upgrade and on validate.
//
// Control endpoint, same port, for the local service. Every call needs
// "Authorization: Bearer <admin token>" (token.mjs adminToken: video.roomAdmin and video.room);
// answers are JSON:
//   GET  /control/rooms/ROOM/participants
//        200 {"room":ROOM,"participants":[{"identity","name","sid","state","metadata",
//             "tracks":[{"sid","name","muted","source"}]}]}  (an unknown room lists none)
//   POST /control/rooms/ROOM/end
//        every participant gets a leave with reason ROOM_DELETED; 200 {"removed":N}
//   POST /control/rooms/ROOM/participants/IDENTITY/remove
//        that participant gets a leave with reason PARTICIPANT_REMOVED; 200 {"removed":1}, 404
//   POST /control/rooms/ROOM/participants/IDENTITY/reconnect
//        that participant is told to join afresh (a leave with action RECONNECT), as LiveKit's
//        server tells one whose negotiation failed; 200 {"reconnecting":1}, 404
//   POST /control/rooms/ROOM/participants/IDENTITY/update  {"metadata"?: text, "canPublish"?: bool}
//        (canPublish false also unpublishes the participant's tracks)
//        the participant's metadata and right to publish change and everyone in the room hears of
//        it (as a participant update); 200 {"updated":1}, 404, or 400 for a body of another shape
// Bad or missing admin token: 401 {"error":...}.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { protocol as P, ws as WS } from './deps.mjs';
import { Participant, Room } from './room.mjs';
import { TokenError, joinGrant, verifyToken } from './token.mjs';
import { Webhook, checkWebhookUrl } from './webhook.mjs';

const MAX_SIGNAL_BYTES = 1 << 20;
const MAX_JOIN_REQUEST_BYTES = 256 * 1024;
const LEAVE_FLUSH_MS = 200;

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/** Splits "/rooms/ROOM/rtc/v1/validate" into { room, v1, validate }; undefined when not ours. */
export function parseRtcPath(pathname) {
  const parts = pathname.split('/').filter(Boolean);
  let room;
  if (parts[0] === 'rooms') {
    if (parts.length < 2) return undefined;
    try {
      room = decodeURIComponent(parts[1]);
    } catch {
      return undefined;
    }
    parts.splice(0, 2);
  }
  if (parts[0] !== 'rtc') return undefined;
  const rest = parts.slice(1).join('/');
  const table = { '': [false, false], v1: [true, false], validate: [false, true], 'v1/validate': [true, true] };
  if (!(rest in table)) return undefined;
  const [v1, validate] = table[rest];
  return { room, v1, validate };
}

/** What the client asked for when it joined, from the /rtc/v1 join request or the /rtc query. */
export function parseJoin(url, v1) {
  if (v1) {
    const param = url.searchParams.get('join_request');
    if (!param) throw new HttpError(400, 'missing join_request');
    const wrapped = P.WrappedJoinRequest.fromBinary(Buffer.from(param, 'base64url'));
    let bytes = wrapped.joinRequest;
    if (wrapped.compression === P.WrappedJoinRequest_Compression.GZIP) {
      bytes = zlib.gunzipSync(bytes, { maxOutputLength: MAX_JOIN_REQUEST_BYTES });
    } else if (wrapped.compression !== P.WrappedJoinRequest_Compression.NONE) {
      throw new HttpError(400, 'unsupported join_request compression');
    }
    const jr = P.JoinRequest.fromBinary(bytes);
    return {
      single: true,
      autoSubscribe: jr.connectionSettings ? jr.connectionSettings.autoSubscribe : true,
      clientProtocol: jr.clientInfo?.clientProtocol ?? 0,
      capabilities: jr.clientInfo?.capabilities ?? [],
      publisherOffer: jr.publisherOffer,
      reconnect: jr.reconnect,
    };
  }
  const q = url.searchParams;
  return {
    single: false,
    autoSubscribe: q.get('auto_subscribe') !== '0',
    clientProtocol: Number.parseInt(q.get('client_protocol') ?? '0', 10) || 0,
    capabilities: [],
    publisherOffer: undefined,
    reconnect: q.get('reconnect') === '1',
  };
}

function bearer(req, url) {
  const h = req.headers.authorization;
  if (typeof h === 'string' && /^bearer /i.test(h)) return h.slice(7).trim();
  return url.searchParams.get('access_token') ?? undefined;
}

export class MediaServer {
  constructor({ apiKey, apiSecret, webhook, answerDelayMs = 0, noFastPublish = false, holdOutFirstTrack, deafenFirstJoin, log = () => {} }) {
    if (!apiKey || !apiSecret) throw new Error('an API key and secret are required');
    this.apiKey = apiKey;
    this.apiSecret = apiSecret;
    this.answerDelayMs = answerDelayMs;
    this.noFastPublish = noFastPublish;
    this.holdOutFirstTrack = holdOutFirstTrack; // an identity; cleared once its track is held out
    this.deafenFirstJoin = deafenFirstJoin; // an identity; cleared once its first connection joined
    this.log = log;
    this.webhook = webhook ? new Webhook({ url: webhook, apiKey, apiSecret, log }) : undefined;
    this.rooms = new Map();
    this.wss = new WS.WebSocketServer({ noServer: true, maxPayload: MAX_SIGNAL_BYTES });
    this.http = http.createServer((req, res) => this.onRequest(req, res));
    this.http.on('upgrade', (req, socket, head) => this.onUpgrade(req, socket, head));
    this.sweeper = setInterval(() => this.sweep(), 5000);
    this.sweeper.unref();
  }

  /** Listens on 127.0.0.1:`port` (0: ephemeral); resolves to the port taken. */
  listen(port = 0) {
    return new Promise((resolve, reject) => {
      this.http.once('error', reject);
      this.http.listen(port, '127.0.0.1', () => resolve(this.http.address().port));
    });
  }

  async close() {
    clearInterval(this.sweeper);
    for (const room of [...this.rooms.values()]) for (const p of [...room.participants.values()]) this.remove(p, P.DisconnectReason.SERVER_SHUTDOWN, { tell: true });
    await Promise.all([new Promise((r) => setTimeout(r, LEAVE_FLUSH_MS).unref()), this.webhook?.drain()]);
    for (const c of this.wss.clients) c.terminate();
    await new Promise((r) => this.http.close(() => r()));
  }

  /** The checked grant of a join token, for `room` when the URL names one. */
  grantFor(token, room) {
    if (!token) throw new TokenError('no authorization token');
    return joinGrant(verifyToken(token, this.apiKey, this.apiSecret), room);
  }

  // ---- HTTP: validate and control ----

  onRequest(req, res) {
    const reply = (status, body, type = 'text/plain') => {
      const text = typeof body === 'string' ? body : JSON.stringify(body);
      res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(text) });
      res.end(text);
    };
    let url;
    try {
      url = new URL(req.url, 'http://127.0.0.1');
    } catch {
      return reply(400, 'bad request');
    }
    if (url.pathname.startsWith('/control/')) return this.onControl(req, url, (s, b) => reply(s, b, 'application/json'));
    const route = parseRtcPath(url.pathname);
    if (!route || !route.validate || req.method !== 'GET') return reply(404, 'not found');
    try {
      this.grantFor(bearer(req, url), route.room);
      reply(200, 'success');
    } catch (err) {
      if (err instanceof TokenError) reply(401, err.message);
      else reply(500, 'internal error');
    }
  }

  onControl(req, url, reply) {
    const parts = url.pathname.split('/').filter(Boolean); // control rooms ROOM ...
    let room;
    try {
      room = parts[1] === 'rooms' && parts[2] ? decodeURIComponent(parts[2]) : undefined;
    } catch {
      room = undefined;
    }
    const rest = parts.slice(3);
    let action;
    if (room !== undefined) {
      if (req.method === 'GET' && rest.length === 1 && rest[0] === 'participants') action = 'list';
      else if (req.method === 'POST' && rest.length === 1 && rest[0] === 'end') action = 'end';
      else if (req.method === 'POST' && rest.length === 3 && rest[0] === 'participants' && rest[2] === 'remove') action = 'remove';
      else if (req.method === 'POST' && rest.length === 3 && rest[0] === 'participants' && rest[2] === 'update') action = 'update';
      else if (req.method === 'POST' && rest.length === 3 && rest[0] === 'participants' && rest[2] === 'reconnect') action = 'reconnect';
    }
    if (!action) return reply(404, { error: 'not found' });
    try {
      const claims = verifyToken(bearer(req, url), this.apiKey, this.apiSecret);
      if (!claims.video.roomAdmin || claims.video.room !== room) throw new TokenError('permissions denied: no admin grant for this room');
    } catch (err) {
      return reply(401, { error: err instanceof TokenError ? err.message : 'invalid token' });
    }
    if (action === 'update') return this.readBody(req, (body) => this.onUpdate(room, rest[1], body, reply));
    req.resume(); // bodies are not used
    const r = this.rooms.get(room);
    if (action === 'list') {
      const participants = r
        ? [...r.participants.values()].map((p) => ({
            identity: p.identity,
            name: p.name,
            sid: p.sid,
            state: P.ParticipantInfo_State[p.state],
            metadata: p.metadata,
            tracks: p.liveTracks().map((t) => ({ sid: t.sid, name: t.name, muted: t.muted, source: P.TrackSource[t.source] })),
          }))
        : [];
      return reply(200, { room, participants });
    }
    if (action === 'end') {
      const list = r ? [...r.participants.values()] : [];
      for (const p of list) this.remove(p, P.DisconnectReason.ROOM_DELETED, { tell: true });
      this.log(`room ${room} ended (${list.length} participants)`);
      return reply(200, { removed: list.length });
    }
    let identity;
    try {
      identity = decodeURIComponent(rest[1]);
    } catch {
      return reply(404, { error: 'not found' });
    }
    const p = r?.participants.get(identity);
    if (!p) return reply(404, { error: 'no such participant' });
    if (action === 'reconnect') {
      this.remove(p, P.DisconnectReason.STATE_MISMATCH, { tell: true, reconnect: true });
      return reply(200, { reconnecting: 1 });
    }
    this.remove(p, P.DisconnectReason.PARTICIPANT_REMOVED, { tell: true });
    return reply(200, { removed: 1 });
  }

  /** Reads a small JSON body; anything else is an empty object's refusal. */
  readBody(req, then) {
    let text = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => {
      if (text.length < 128 * 1024) text += chunk;
    });
    req.on('end', () => {
      try {
        then(JSON.parse(text || '{}'));
      } catch {
        then(undefined);
      }
    });
  }

  onUpdate(room, segment, body, reply) {
    let identity;
    try {
      identity = decodeURIComponent(segment);
    } catch {
      return reply(404, { error: 'not found' });
    }
    const valid =
      body && typeof body === 'object' &&
      (body.metadata === undefined || (typeof body.metadata === 'string' && body.metadata.length <= 64 * 1024)) &&
      (body.canPublish === undefined || typeof body.canPublish === 'boolean');
    if (!valid) return reply(400, { error: 'bad update' });
    const p = this.rooms.get(room)?.participants.get(identity);
    if (!p) return reply(404, { error: 'no such participant' });
    if (body.metadata !== undefined) p.metadata = body.metadata;
    if (body.canPublish !== undefined) p.grant = { ...p.grant, canPublish: body.canPublish };
    // As a real server does: a right to publish taken away takes what the participant publishes
    // out of the room; the participant hears each track go, the others see them gone in the update.
    if (body.canPublish === false) p.withdrawTracks();
    p.version++;
    p.room.broadcastUpdate(p);
    this.log(`room ${room}: ${identity} updated`);
    return reply(200, { updated: 1 });
  }

  // ---- WebSocket signalling ----

  onUpgrade(req, socket, head) {
    const refuse = (status, text) => {
      const reason = { 400: 'Bad Request', 401: 'Unauthorized', 404: 'Not Found', 500: 'Internal Server Error' }[status];
      socket.end(`HTTP/1.1 ${status} ${reason}\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(text)}\r\nConnection: close\r\n\r\n${text}`);
    };
    socket.on('error', () => {});
    let url;
    try {
      url = new URL(req.url, 'http://127.0.0.1');
    } catch {
      return refuse(400, 'bad request');
    }
    const route = parseRtcPath(url.pathname);
    if (!route || route.validate) return refuse(404, 'not found');
    let grant;
    let join;
    try {
      grant = this.grantFor(bearer(req, url), route.room);
      join = parseJoin(url, route.v1);
    } catch (err) {
      if (err instanceof TokenError) {
        this.log(`refused a join: ${err.message}`);
        return refuse(401, err.message);
      }
      this.log(`refused a join request: ${err.message}`);
      return refuse(err instanceof HttpError ? err.status : 400, err instanceof HttpError ? err.message : 'malformed join request');
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.join(ws, grant, join));
  }

  join(ws, grant, join) {
    ws.on('error', () => {});
    if (join.reconnect) {
      // Sessions are not resumed: the SDK is told to join afresh.
      const room = this.rooms.get(grant.room);
      const old = room?.participants.get(grant.identity);
      if (old) this.remove(old, P.DisconnectReason.STATE_MISMATCH, { tell: false });
      ws.send(new P.SignalResponse({ message: { case: 'leave', value: new P.LeaveRequest({ canReconnect: true, reason: P.DisconnectReason.STATE_MISMATCH, action: P.LeaveRequest_Action.RECONNECT }) } }).toBinary());
      setTimeout(() => ws.close(), LEAVE_FLUSH_MS).unref();
      return;
    }
    let room = this.rooms.get(grant.room);
    if (!room) {
      room = new Room(grant.room, this.log);
      room.server = this;
      this.rooms.set(grant.room, room);
    }
    const earlier = room.participants.get(grant.identity);
    if (earlier) this.remove(earlier, P.DisconnectReason.DUPLICATE_IDENTITY, { tell: true });
    const p = new Participant(room, grant, ws, join, this.log);
    if (this.deafenFirstJoin === grant.identity) {
      this.deafenFirstJoin = undefined;
      p.deaf = true;
      this.log(`${grant.identity}: receives nothing on this connection`);
    }
    room.participants.set(p.identity, p);
    this.log(`${p.identity} joined ${room.name} (${join.single ? 'one peer connection' : 'two peer connections'})`);
    this.webhook?.send('participant_joined', room.name, p);
    p.send('join', p.joinResponse());
    const update = new P.ParticipantUpdate({ participants: [p.info()] });
    for (const o of room.others(p)) o.send('update', update);
    if (join.single && join.publisherOffer) p.awaitingOffer = Date.now();
    p.start(join.publisherOffer);
    if (join.single && !join.publisherOffer) p.askForOfferIfNeeded(true);
    ws.on('message', (data, isBinary) => {
      if (!isBinary) return;
      let req;
      try {
        req = P.SignalRequest.fromBinary(new Uint8Array(data));
      } catch {
        this.log(`${p.identity}: undecodable signal message`);
        return;
      }
      try {
        p.handle(req);
      } catch (err) {
        this.log(`${p.identity}: ${req.message.case} failed: ${err?.stack ?? err}`);
      }
    });
    ws.on('close', () => {
      if (!p.gone) this.remove(p, P.DisconnectReason.SIGNAL_CLOSE, { tell: false });
    });
  }

  /**
   * Takes `p` out of its room; with `tell`, it first gets a leave carrying `reason`, which with
   * `reconnect` asks it to join afresh.
   */
  remove(p, reason, { tell, reconnect = false }) {
    if (p.gone) return;
    const room = p.room;
    if (tell) {
      const action = reconnect ? P.LeaveRequest_Action.RECONNECT : P.LeaveRequest_Action.DISCONNECT;
      p.send('leave', new P.LeaveRequest({ canReconnect: reconnect, reason, action }));
    }
    p.disconnectReason = reason;
    p.state = P.ParticipantInfo_State.DISCONNECTED;
    p.version++;
    const info = p.info();
    p.close();
    if (room.participants.get(p.identity) === p) room.participants.delete(p.identity);
    this.log(`${p.identity} left ${room.name} (${P.DisconnectReason[reason]})`);
    this.webhook?.send('participant_left', room.name, p, P.DisconnectReason[reason]);
    const update = new P.ParticipantUpdate({ participants: [info] });
    for (const o of room.participants.values()) o.send('update', update);
    const socket = p.socket;
    const flush = setTimeout(() => {
      socket.close();
      setTimeout(() => socket.terminate(), 2000).unref();
    }, tell ? LEAVE_FLUSH_MS : 0);
    flush.unref();
    if (room.participants.size === 0) {
      room.close();
      if (this.rooms.get(room.name) === room) this.rooms.delete(room.name);
    } else {
      room.resubscribeAll();
    }
  }

  /** Participants silent for longer than the ping timeout are gone; lost offer requests are repeated. */
  sweep() {
    const limit = Date.now() - 15000 - 5000;
    for (const room of [...this.rooms.values()]) {
      for (const p of [...room.participants.values()]) {
        if (p.lastSeen < limit) this.remove(p, P.DisconnectReason.CONNECTION_TIMEOUT, { tell: true });
        else if (p.single) p.askForOfferIfNeeded();
      }
    }
  }
}

function parseArgs(argv) {
  const out = { port: 0, quiet: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--port') out.port = Number.parseInt(value(), 10);
    else if (a === '--port-file') out.portFile = value();
    else if (a === '--api-key') out.apiKey = value();
    else if (a === '--api-secret-file') out.secretFile = value();
    else if (a === '--webhook') out.webhook = checkWebhookUrl(value()).href;
    else if (a === '--quiet') out.quiet = true;
    else if (a === '--answer-delay-ms') out.answerDelayMs = Number.parseInt(value(), 10);
    else if (a === '--no-fast-publish') out.noFastPublish = true;
    else if (a === '--hold-out-first-track') out.holdOutFirstTrack = value();
    else if (a === '--deafen-first-join') out.deafenFirstJoin = value();
    else throw new Error(`unknown argument ${a}`);
  }
  if (!Number.isInteger(out.port) || out.port < 0 || out.port > 65535) throw new Error('--port is 0..65535');
  if (!out.apiKey) throw new Error('--api-key is required');
  if (out.answerDelayMs !== undefined && !(Number.isInteger(out.answerDelayMs) && out.answerDelayMs >= 0 && out.answerDelayMs <= 60000))
    throw new Error('--answer-delay-ms is 0..60000');
  return out;
}

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`media-server: ${err.message}\n`);
    process.exit(2);
  }
  let secret = process.env.SONVELA_MEDIA_API_SECRET;
  if (args.secretFile) secret = fs.readFileSync(args.secretFile, 'utf8').split('\n')[0].trim();
  if (!secret) {
    process.stderr.write('media-server: no API secret (SONVELA_MEDIA_API_SECRET or --api-secret-file)\n');
    process.exit(2);
  }
  const log = args.quiet ? () => {} : (line) => process.stderr.write(`media-server: ${line}\n`);
  // One participant's broken connection must not end everyone's room.
  process.on('uncaughtException', (err) => process.stderr.write(`media-server: unexpected error: ${err?.stack ?? err}\n`));
  process.on('unhandledRejection', (err) => process.stderr.write(`media-server: unexpected error: ${err?.stack ?? err}\n`));
  const server = new MediaServer({ apiKey: args.apiKey, apiSecret: secret, webhook: args.webhook, answerDelayMs: args.answerDelayMs, noFastPublish: args.noFastPublish, holdOutFirstTrack: args.holdOutFirstTrack, deafenFirstJoin: args.deafenFirstJoin, log });
  const port = await server.listen(args.port);
  if (args.portFile) {
    const tmp = `${args.portFile}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, `${port}\n`);
    fs.renameSync(tmp, args.portFile);
  }
  process.stdout.write(`media-server listening 127.0.0.1:${port}\n`);
  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    await server.close();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
