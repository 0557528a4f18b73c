// Rooms and their participants: LiveKit's signalling as the client SDK speaks it, and the audio
// forwarding between the participants' peer connections.
//
// Two ways to connect, chosen by the client's path:
//  - single peer connection (/rtc/v1): the client always offers (its first offer rides in the join
//    request) and the server answers. To send a track to it the server fills one of the client's
//    receive-only audio sections; when none is free it asks for more with MediaSectionsRequirement,
//    and it asks for a fresh offer the same way (with zero sections) whenever what the client should
//    receive changed. The answer's mid_to_track_id names the track in each section.
//  - two peer connections (/rtc): the client offers on its publisher connection; the server offers
//    on the subscriber connection whenever the tracks it forwards change.
import crypto from 'node:crypto';
import { protocol as P } from './deps.mjs';
import { AUDIO_LEVEL_URI, candidateJson, createPeerConnection, extensionId, openInactiveSections, parseCandidateJson, pinTransceivers } from './peer.mjs';
import { LevelMeter, audioLevelOf } from './speakers.mjs';

export const SERVER_VERSION = '1.9.0-sonvela';
const MAX_TRACKS = 8;
const PING_INTERVAL_S = 5;
const PING_TIMEOUT_S = 15;
const SPEAKER_TICK_MS = 250;
const OFFER_WAIT_MS = 5000;

const ALNUM = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
export function newSid(prefix) {
  const bytes = crypto.randomBytes(12);
  let s = prefix;
  for (const b of bytes) s += ALNUM[b % ALNUM.length];
  return s;
}

const nowS = () => BigInt(Math.floor(Date.now() / 1000));
const nowMs = () => BigInt(Date.now());

export class Room {
  constructor(name, log) {
    this.name = name;
    this.sid = newSid('RM_');
    this.created = Date.now();
    this.log = log;
    this.participants = new Map(); // identity -> Participant
    this.speaking = new Map(); // participant sid -> { active, level }
    this.speakerTimer = setInterval(() => this.tickSpeakers(), SPEAKER_TICK_MS);
    this.speakerTimer.unref();
  }

  info() {
    return new P.Room({
      sid: this.sid,
      name: this.name,
      emptyTimeout: 300,
      departureTimeout: 20,
      creationTime: BigInt(Math.floor(this.created / 1000)),
      creationTimeMs: BigInt(this.created),
      numParticipants: this.participants.size,
      numPublishers: [...this.participants.values()].filter((p) => p.liveTracks().length).length,
      enabledCodecs: [new P.Codec({ mime: 'audio/opus' })],
    });
  }

  others(p) {
    return [...this.participants.values()].filter((o) => o !== p);
  }

  /** Tells everyone in the room (the subject too) that `p` changed. */
  broadcastUpdate(p) {
    const update = new P.ParticipantUpdate({ participants: [p.info()] });
    for (const o of this.participants.values()) o.send('update', update);
  }

  /** Every live audio track `sub` may receive, keyed by track sid. */
  tracksFor(sub) {
    const out = new Map();
    for (const o of this.others(sub)) for (const t of o.liveTracks()) out.set(t.sid, t);
    return out;
  }

  resubscribeAll() {
    for (const p of this.participants.values()) p.reconcile();
  }

  tickSpeakers() {
    const now = Date.now();
    const changed = [];
    for (const p of this.participants.values()) {
      let active = false;
      let level = 0;
      for (const t of p.liveTracks()) {
        if (t.muted) continue;
        const s = t.meter.snapshot(now);
        active ||= s.active;
        level = Math.max(level, s.level);
      }
      const before = this.speaking.get(p.sid);
      if (!before || before.active !== active) changed.push(p);
      this.speaking.set(p.sid, { active, level });
    }
    for (const sid of [...this.speaking.keys()]) {
      if (![...this.participants.values()].some((p) => p.sid === sid)) this.speaking.delete(sid);
    }
    if (!changed.length) return;
    // The SDK rebuilds its whole list of active speakers from each message, so it lists everyone
    // speaking now and those who just stopped.
    const speakers = [];
    for (const p of this.participants.values()) {
      const s = this.speaking.get(p.sid);
      if (s.active || changed.includes(p)) speakers.push(new P.SpeakerInfo({ sid: p.sid, level: s.active ? Math.max(s.level, 0.01) : 0, active: s.active }));
    }
    const msg = new P.SpeakersChanged({ speakers });
    for (const p of this.participants.values()) p.send('speakersChanged', msg);
  }

  close() {
    clearInterval(this.speakerTimer);
  }
}

/** A track one participant publishes. */
class PublishedTrack {
  constructor(owner, req) {
    this.owner = owner;
    this.sid = newSid('TR_');
    this.cid = req.cid;
    this.name = req.name;
    this.source = req.source;
    this.muted = req.muted;
    this.stream = req.stream;
    this.disableRed = req.disableRed;
    this.mid = '';
    this.live = false; // its section was answered: the room sees it
    this.transceiver = undefined;
    this.levelExt = undefined;
    this.meter = new LevelMeter();
    this.subscribers = new Set(); // DownTrack
    this.subscribedOnce = false;
    this.packets = 0;
  }

  info() {
    return new P.TrackInfo({
      sid: this.sid,
      type: P.TrackType.AUDIO,
      name: this.name,
      muted: this.muted,
      source: this.source,
      mimeType: 'audio/opus',
      mid: this.mid,
      disableRed: true,
      stream: this.stream,
    });
  }

  /** One RTP packet from the publisher: measured, then copied to every subscriber. */
  onRtp(rtp) {
    this.packets++;
    this.meter.observe(Date.now(), audioLevelOf(rtp, this.levelExt), rtp.payload.length);
    if (this.muted || this.subscribers.size === 0) return;
    // The publisher's extension ids mean nothing on the subscribers' connections.
    const header = rtp.header;
    const extensions = header.extensions;
    header.extensions = [];
    let buf;
    try {
      buf = rtp.serialize();
    } finally {
      header.extensions = extensions;
    }
    for (const d of this.subscribers) d.write(buf, header);
  }
}

/** One track forwarded to one subscriber, on a transceiver of the subscriber's connection. */
class DownTrack {
  constructor(pub, transceiver) {
    this.pub = pub;
    this.transceiver = transceiver;
    this.rebase = true;
    this.disabled = false;
  }

  get mid() {
    return this.transceiver.mid;
  }

  write(buf, header) {
    if (this.disabled) return;
    const sender = this.transceiver.sender;
    if (this.rebase) {
      // A transceiver used before continues its own sequence and timestamps.
      if (sender.sequenceNumber !== undefined) sender.replaceRTP(header, true);
      this.rebase = false;
    }
    sender.sendRtp(buf).catch(() => {});
  }
}

export class Participant {
  /**
   * @param grant  the checked token's grant (identity, name, metadata, permissions)
   * @param join   { single, autoSubscribe, clientProtocol, capabilities }
   */
  constructor(room, grant, socket, join, log) {
    this.room = room;
    this.socket = socket;
    this.log = log;
    this.sid = newSid('PA_');
    this.identity = grant.identity;
    this.name = grant.name;
    this.metadata = grant.metadata;
    this.attributes = {};
    this.grant = grant;
    this.single = join.single;
    this.autoSubscribe = join.autoSubscribe;
    this.clientProtocol = join.clientProtocol ?? 0;
    this.capabilities = join.capabilities ?? [];
    this.joinedAt = Date.now();
    this.state = P.ParticipantInfo_State.JOINED;
    this.version = 1;
    this.disconnectReason = P.DisconnectReason.UNKNOWN_REASON;
    this.tracks = new Map(); // track sid -> PublishedTrack
    this.pendingByCid = new Map(); // cid -> PublishedTrack not yet in an answered offer
    this.down = new Map(); // track sid -> DownTrack
    this.explicit = new Map(); // track sid -> subscribe wanted (from UpdateSubscription)
    this.disabledTracks = new Set();
    this.gone = false;
    this.work = Promise.resolve(); // SDP steps run one at a time
    this.awaitingOffer = 0; // single: when the client was asked to offer (0: not waiting)
    this.subNegotiating = false; // two connections: our subscriber offer is out
    this.subAgain = false;
    this.lastSeen = Date.now();

    this.pub = this.newPeer(P.SignalTarget.PUBLISHER);
    this.sub = this.single ? undefined : this.newPeer(P.SignalTarget.SUBSCRIBER);
    if (this.sub) this.sub.createDataChannel('_reliable', { ordered: true });
  }

  newPeer(target) {
    const pc = createPeerConnection();
    pc.onIceCandidate.subscribe((c) => {
      if (c && c.candidate) this.send('trickle', new P.TrickleRequest({ candidateInit: candidateJson(c), target }));
    });
    pc.connectionStateChange.subscribe((state) => {
      this.log(`${this.identity}: ${target === P.SignalTarget.PUBLISHER ? 'publisher' : 'subscriber'} connection ${state}`);
      if (state === 'connected' && this.state !== P.ParticipantInfo_State.ACTIVE && !this.gone) {
        this.state = P.ParticipantInfo_State.ACTIVE;
        this.version++;
        this.room.broadcastUpdate(this);
      }
    });
    return pc;
  }

  info() {
    const g = this.grant;
    return new P.ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      name: this.name,
      metadata: this.metadata,
      attributes: this.attributes,
      state: this.state,
      tracks: this.liveTracks().map((t) => t.info()),
      joinedAt: BigInt(Math.floor(this.joinedAt / 1000)),
      joinedAtMs: BigInt(this.joinedAt),
      version: this.version,
      permission: new P.ParticipantPermission({
        canSubscribe: g.canSubscribe,
        canPublish: g.canPublish,
        canPublishData: g.canPublishData,
        canUpdateMetadata: g.canUpdateOwnMetadata,
      }),
      isPublisher: this.liveTracks().length > 0,
      kind: P.ParticipantInfo_Kind.STANDARD,
      disconnectReason: this.disconnectReason,
      clientProtocol: this.clientProtocol,
      capabilities: this.capabilities,
    });
  }

  liveTracks() {
    return [...this.tracks.values()].filter((t) => t.live);
  }

  send(kind, value) {
    if (this.gone || this.socket.readyState !== 1) return;
    this.socket.send(new P.SignalResponse({ message: { case: kind, value } }).toBinary());
  }

  /** Runs SDP work strictly in order; a failure is logged and ends nothing else. */
  queue(what, fn) {
    this.work = this.work.then(async () => {
      if (this.gone) return;
      try {
        await fn();
      } catch (err) {
        this.log(`${this.identity}: ${what} failed: ${err?.stack ?? err}`);
      }
    });
    return this.work;
  }

  joinResponse() {
    return new P.JoinResponse({
      room: this.room.info(),
      participant: this.info(),
      otherParticipants: this.room.others(this).map((o) => o.info()),
      serverVersion: SERVER_VERSION,
      serverRegion: 'local',
      iceServers: [],
      subscriberPrimary: !this.single,
      pingTimeout: PING_TIMEOUT_S,
      pingInterval: PING_INTERVAL_S,
      serverInfo: new P.ServerInfo({ edition: P.ServerInfo_Edition.Standard, version: SERVER_VERSION, protocol: 16, region: 'local', nodeId: 'ND_local' }),
      enabledPublishCodecs: [new P.Codec({ mime: 'audio/opus' })],
      // As LiveKit's own server: a member who may publish from the start negotiates each publish at
      // once, unless its connection fell back (here: --no-fast-publish); one given the right later
      // goes through the library's debounced negotiation.
      fastPublish: Boolean(this.grant.canPublish) && !this.room.server?.noFastPublish,
    });
  }

  /** After the join response: answer the offer that came with the join, or offer as subscriber. */
  start(publisherOffer) {
    if (this.single && publisherOffer) this.queue('first answer', () => this.answerPublisher(publisherOffer));
    if (!this.single) this.queue('subscriber offer', () => this.offerSubscriber());
  }

  // ---- requests from the client ----

  handle(req) {
    this.lastSeen = Date.now();
    const { case: kind, value } = req.message;
    switch (kind) {
      case 'offer':
        this.queue('answer', () => this.answerPublisher(value));
        break;
      case 'answer':
        if (!this.single) this.queue('subscriber answer', () => this.acceptSubscriberAnswer(value));
        break;
      case 'trickle':
        this.addCandidate(value);
        break;
      case 'addTrack':
        this.addTrack(value);
        break;
      case 'mute':
        this.setMuted(value.sid, value.muted);
        break;
      case 'subscription':
        for (const sid of value.trackSids) this.explicit.set(sid, value.subscribe);
        for (const pt of value.participantTracks) for (const sid of pt.trackSids) this.explicit.set(sid, value.subscribe);
        this.reconcile();
        break;
      case 'trackSetting':
        for (const sid of value.trackSids) {
          if (value.disabled) this.disabledTracks.add(sid);
          else this.disabledTracks.delete(sid);
          const d = this.down.get(sid);
          if (d) d.disabled = value.disabled;
        }
        break;
      case 'updateMetadata':
        this.updateMetadata(value);
        break;
      case 'pingReq':
        this.send('pongResp', new P.Pong({ lastPingTimestamp: value.timestamp, timestamp: nowMs() }));
        break;
      case 'ping':
        this.send('pong', nowMs());
        break;
      case 'leave':
        this.room.server.remove(this, P.DisconnectReason.CLIENT_INITIATED, { tell: false });
        break;
      default:
        break; // sync state, simulate, data tracks and blobs: not served here
    }
  }

  addCandidate(trickle) {
    const c = parseCandidateJson(trickle.candidateInit);
    if (!c) return;
    const pc = trickle.target === P.SignalTarget.SUBSCRIBER && this.sub ? this.sub : this.pub;
    pc.addIceCandidate(c).catch((err) => this.log(`${this.identity}: candidate refused: ${err?.message ?? err}`));
  }

  addTrack(req) {
    const refuse = (why) => {
      this.log(`${this.identity}: track "${req.name}" refused: ${why}`);
      this.send('requestResponse', new P.RequestResponse({ reason: P.RequestResponse_Reason.NOT_ALLOWED, message: why, request: { case: 'addTrack', value: req } }));
    };
    if (!this.grant.canPublish) return refuse('no permission to publish');
    if (req.type !== P.TrackType.AUDIO) return refuse('this server forwards audio only');
    if (typeof req.cid !== 'string' || !req.cid || req.cid.length > 256) return refuse('no client track id');
    if (req.name.length > 256 || req.stream.length > 256) return refuse('name too long');
    if (this.tracks.size >= MAX_TRACKS) return refuse('too many tracks');
    let track = this.pendingByCid.get(req.cid) ?? [...this.tracks.values()].find((t) => t.cid === req.cid);
    if (!track) {
      track = new PublishedTrack(this, req);
      this.tracks.set(track.sid, track);
      this.pendingByCid.set(track.cid, track);
    }
    this.send('trackPublished', new P.TrackPublishedResponse({ cid: req.cid, track: track.info() }));
  }

  setMuted(sid, muted) {
    const t = this.tracks.get(sid);
    if (!t || t.muted === muted) return;
    t.muted = muted;
    this.version++;
    if (t.live) this.room.broadcastUpdate(this);
  }

  updateMetadata(req) {
    const respond = (reason, message = '') =>
      this.send('requestResponse', new P.RequestResponse({ requestId: req.requestId, reason, message, request: { case: 'updateMetadata', value: req } }));
    if (!this.grant.canUpdateOwnMetadata) return respond(P.RequestResponse_Reason.NOT_ALLOWED, 'no permission to update metadata');
    if (req.metadata.length > 64 * 1024 || req.name.length > 1024) return respond(P.RequestResponse_Reason.LIMIT_EXCEEDED, 'too long');
    this.metadata = req.metadata;
    if (req.name) this.name = req.name;
    for (const [k, v] of Object.entries(req.attributes)) {
      if (v === '') delete this.attributes[k];
      else this.attributes[k] = v;
    }
    this.version++;
    // The update first, its own copy included: the SDK answers the caller on the response and fills
    // its next request from its own copy, so an answer ahead of the update would have a second
    // change (metadata after a name) send the old name back.
    this.room.broadcastUpdate(this);
    respond(P.RequestResponse_Reason.OK);
  }

  // ---- the publisher connection (and, with one connection, everything) ----

  async answerPublisher(offer) {
    const pc = this.pub;
    if (process.env.MEDIA_DEBUG_SDP) this.log(`offer from ${this.identity}:\n${offer.sdp}`);
    await pc.setRemoteDescription({ type: 'offer', sdp: offer.sdp });
    pinTransceivers(pc);
    if (process.env.MEDIA_DEBUG_SDP) this.log(`transceivers: ${pc.getTransceivers().map((t) => `${t.kind}:${t.mid}:${t.direction}/${t.offerDirection}`).join(" ")}`);
    const changedTracks = this.bindPublished();
    if (this.single) this.fillSections();
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    pinTransceivers(pc);
    const midToTrackId = {};
    if (this.single) for (const d of this.down.values()) if (d.mid) midToTrackId[d.mid] = d.pub.sid;
    const hold = this.room.server?.answerDelayMs ?? 0;
    if (hold > 0) {
      // A slow server: the client's next negotiation is asked for while this offer waits.
      this.log(`${this.identity}: answer held ${hold} ms`);
      await new Promise((r) => setTimeout(r, hold));
      if (this.gone) return;
    }
    this.send('answer', new P.SessionDescription({ type: 'answer', sdp: openInactiveSections(pc.localDescription.sdp), id: offer.id, midToTrackId }));
    if (this.single) {
      this.awaitingOffer = 0;
      for (const d of this.down.values()) this.startForwarding(d);
      this.askForOfferIfNeeded();
    }
    if (changedTracks) {
      this.version++;
      this.room.broadcastUpdate(this);
      this.room.resubscribeAll();
    }
  }

  /** Matches the client's sending sections to its announced tracks; true when the set changed. */
  bindPublished() {
    let changed = false;
    const sending = new Map(); // cid -> transceiver
    for (const t of this.pub.getTransceivers()) {
      if (t.kind !== 'audio' || t.down) continue;
      const remoteSends = ['recvonly', 'sendrecv'].includes(t.offerDirection);
      const cid = t.receiver.remoteTrackId;
      if (remoteSends && cid) sending.set(cid, t);
    }
    for (const track of [...this.tracks.values()]) {
      const t = sending.get(track.cid);
      if (track.heldOut) {
        if (!t) {
          this.tracks.delete(track.sid);
          this.pendingByCid.delete(track.cid);
        }
        continue;
      }
      if (t && !track.live && this.room.server?.holdOutFirstTrack === this.identity) {
        // For tests: as if the offer that should carry it had left it out. Announced, never heard.
        this.room.server.holdOutFirstTrack = undefined;
        track.heldOut = true;
        this.log(`${this.identity}: track ${track.sid} held out of the room`);
        continue;
      }
      if (t && !track.live) {
        track.transceiver = t;
        track.mid = t.mid ?? '';
        track.levelExt = extensionId(t, AUDIO_LEVEL_URI);
        track.live = true;
        this.pendingByCid.delete(track.cid);
        this.listen(track, t);
        changed = true;
      } else if (!t && track.live) {
        this.unpublish(track);
        changed = true;
      }
    }
    return changed;
  }

  listen(track, transceiver) {
    const attach = (mst) => {
      if (mst.sonvelaAttached) return;
      mst.sonvelaAttached = true;
      mst.onReceiveRtp.subscribe((rtp) => {
        if (!track.live || track.transceiver !== transceiver) return;
        try {
          track.onRtp(rtp);
        } catch (err) {
          this.log(`${this.identity}: a packet of ${track.sid} was dropped: ${err?.message ?? err}`);
        }
      });
    };
    for (const mst of transceiver.receiver.tracks) attach(mst);
    transceiver.onTrack.subscribe((mst) => attach(mst));
  }

  /** Takes every track of this participant out of the room (its right to publish went), telling it
   *  of each as a server-side unpublish; the caller sends the others the participant's update. */
  withdrawTracks() {
    const tracks = [...this.tracks.values()];
    for (const track of tracks) {
      this.unpublish(track);
      this.send('trackUnpublished', new P.TrackUnpublishedResponse({ trackSid: track.sid }));
      this.log(`${this.identity}: track ${track.sid} taken out of the room`);
    }
    return tracks.length;
  }

  unpublish(track) {
    track.live = false;
    this.tracks.delete(track.sid);
    this.pendingByCid.delete(track.cid);
    for (const d of [...track.subscribers]) d.subscriberOwner?.dropDown(track.sid);
    track.subscribers.clear();
  }

  // ---- what this participant receives ----

  /** The tracks this participant should receive, by sid. */
  wanted() {
    // A deaf connection (a test's) is told of every track and receives none.
    if (!this.grant.canSubscribe || this.deaf) return new Map();
    const out = new Map();
    for (const [sid, t] of this.room.tracksFor(this)) {
      const explicit = this.explicit.get(sid);
      if (explicit === true || (explicit === undefined && this.autoSubscribe)) out.set(sid, t);
    }
    return out;
  }

  /** Brings the forwarded tracks in line with what is wanted; negotiates when needed. */
  reconcile() {
    if (this.gone) return;
    const wanted = this.wanted();
    let changed = false;
    for (const sid of [...this.down.keys()]) {
      if (!wanted.has(sid)) {
        this.dropDown(sid, false);
        changed = true;
      }
    }
    for (const sid of wanted.keys()) if (!this.down.has(sid)) changed = true;
    if (!changed) return;
    if (this.single) this.askForOfferIfNeeded();
    else this.queue('subscriber offer', () => this.offerSubscriber());
  }

  dropDown(trackSid, negotiate = true) {
    const d = this.down.get(trackSid);
    if (!d) return;
    this.down.delete(trackSid);
    d.pub.subscribers.delete(d);
    const t = d.transceiver;
    t.down = undefined;
    t.setDirection(this.single ? 'recvonly' : 'inactive');
    t.wasUsed = true;
    if (negotiate) {
      if (this.single) this.askForOfferIfNeeded(true);
      else this.queue('subscriber offer', () => this.offerSubscriber());
    }
  }

  startForwarding(d) {
    if (d.pub.subscribers.has(d) || !d.pub.live) return;
    d.disabled = this.disabledTracks.has(d.pub.sid);
    d.subscriberOwner = this;
    d.pub.subscribers.add(d);
    if (!d.pub.subscribedOnce) {
      d.pub.subscribedOnce = true;
      d.pub.owner.send('trackSubscribed', new P.TrackSubscribed({ trackSid: d.pub.sid }));
    }
  }

  assign(pub, transceiver) {
    const sender = transceiver.sender;
    sender.streamIds = [`${pub.owner.sid}|${pub.sid}`];
    sender.trackId = pub.sid;
    transceiver.setDirection('sendonly');
    const d = new DownTrack(pub, transceiver);
    transceiver.down = d;
    this.down.set(pub.sid, d);
    return d;
  }

  /** One connection: free receive-only audio sections of the client's offer. */
  freeSections() {
    const pubMids = new Set([...this.tracks.values()].map((t) => t.transceiver).filter(Boolean));
    return this.pub.getTransceivers().filter((t) => t.kind === 'audio' && !t.down && !pubMids.has(t) && t.offerDirection === 'sendonly' && !t.stopped);
  }

  /** One connection, during an offer: puts each wanted track into a free section. */
  fillSections() {
    const wanted = this.wanted();
    const free = this.freeSections();
    for (const [sid, pub] of wanted) {
      if (this.down.has(sid)) continue;
      const t = free.shift();
      if (!t) break;
      this.assign(pub, t);
    }
  }

  /** One connection: asks the client for an offer when what it receives must change. */
  askForOfferIfNeeded(force = false) {
    // A request the client let pass is asked again after a while rather than waited on for ever.
    if (this.gone || (this.awaitingOffer && Date.now() - this.awaitingOffer < OFFER_WAIT_MS)) return;
    const wanted = this.wanted();
    const missing = [...wanted.keys()].filter((sid) => !this.down.has(sid)).length;
    if (!missing && !force) return;
    const spare = this.freeSections().length;
    this.awaitingOffer = Date.now();
    this.send('mediaSectionsRequirement', new P.MediaSectionsRequirement({ numAudios: Math.max(0, missing - spare), numVideos: 0 }));
  }

  // ---- the subscriber connection (two connections) ----

  async offerSubscriber() {
    if (this.subNegotiating) {
      this.subAgain = true;
      return;
    }
    const pc = this.sub;
    const wanted = this.wanted();
    for (const [sid, pub] of wanted) {
      if (this.down.has(sid)) continue;
      const reuse = pc.getTransceivers().find((t) => t.kind === 'audio' && !t.down && t.direction === 'inactive');
      const t = reuse ?? pc.addTransceiver('audio', { direction: 'sendonly' });
      this.assign(pub, t);
    }
    this.subNegotiating = true;
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    pinTransceivers(pc);
    this.send('offer', new P.SessionDescription({ type: 'offer', sdp: openInactiveSections(pc.localDescription.sdp) }));
  }

  async acceptSubscriberAnswer(answer) {
    if (!this.subNegotiating) return;
    await this.sub.setRemoteDescription({ type: 'answer', sdp: answer.sdp });
    pinTransceivers(this.sub);
    this.subNegotiating = false;
    for (const d of this.down.values()) this.startForwarding(d);
    if (this.subAgain) {
      this.subAgain = false;
      await this.offerSubscriber();
    }
  }

  // ---- leaving ----

  /** Closes everything of this participant; the room's bookkeeping is the server's. */
  close() {
    if (this.gone) return;
    this.gone = true;
    for (const t of this.tracks.values()) {
      t.live = false;
      for (const d of [...t.subscribers]) d.subscriberOwner?.dropDown(t.sid);
      t.subscribers.clear();
    }
    for (const d of this.down.values()) d.pub.subscribers.delete(d);
    this.down.clear();
    for (const pc of [this.pub, this.sub]) if (pc) pc.close().catch(() => {});
  }
}
