// The WebRTC side of one participant: werift peer connections limited to 127.0.0.1, Opus only, and
// the helpers that turn their SDP and candidates into what the SDK expects.
import { werift } from './deps.mjs';

const { RTCPeerConnection, RTCRtpCodecParameters, useSdesMid, useAudioLevelIndication } = werift;

export const AUDIO_LEVEL_URI = 'urn:ietf:params:rtp-hdrext:ssrc-audio-level';

/** A peer connection whose only ICE candidate is a host candidate on 127.0.0.1. */
export function createPeerConnection() {
  return new RTCPeerConnection({
    codecs: {
      audio: [new RTCRtpCodecParameters({ mimeType: 'audio/opus', clockRate: 48000, channels: 2 })],
      // Video is never forwarded; a codec is listed only so that the client's receive-only video
      // sections can be answered (inactive) instead of failing the whole negotiation.
      video: [new RTCRtpCodecParameters({ mimeType: 'video/VP8', clockRate: 90000 })],
    },
    headerExtensions: { audio: [useSdesMid(), useAudioLevelIndication()], video: [] },
    bundlePolicy: 'max-bundle',
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceUseTcp: false,
    iceAdditionalHostAddresses: ['127.0.0.1'],
    iceInterfaceAddresses: { udp4: '127.0.0.1' },
  });
}

/**
 * werift rejects (port 0) the sections it leaves inactive; the SDK would then stop those
 * transceivers for good, so they are sent as open but inactive.
 */
export function openInactiveSections(sdp) {
  return sdp.replace(/^m=(audio|video) 0 /gm, 'm=$1 9 ');
}

/** The SDK's trickle JSON for a werift candidate (all three fields are required there). */
export function candidateJson(candidate) {
  const c = candidate.toJSON ? candidate.toJSON() : candidate;
  return JSON.stringify({ candidate: c.candidate, sdpMid: c.sdpMid ?? '0', sdpMLineIndex: c.sdpMLineIndex ?? 0 });
}

/** Parses the SDK's trickle JSON; returns undefined for anything else. */
export function parseCandidateJson(text) {
  if (typeof text !== 'string' || text.length > 4096) return undefined;
  let c;
  try {
    c = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!c || typeof c.candidate !== 'string' || !c.candidate) return undefined;
  return { candidate: c.candidate, sdpMid: typeof c.sdpMid === 'string' ? c.sdpMid : undefined, sdpMLineIndex: Number.isInteger(c.sdpMLineIndex) ? c.sdpMLineIndex : undefined };
}

/** The header extension id negotiated for `uri` on a transceiver, or undefined. */
export function extensionId(transceiver, uri) {
  return transceiver.headerExtensions?.find((e) => e.uri === uri)?.id;
}

/**
 * werift recycles a transceiver whose last answer left it inactive for the next section the remote
 * side adds, taking over its mid; the SDK keeps its sections, so none may be recycled. Called after
 * every description is applied.
 */
export function pinTransceivers(pc) {
  for (const t of pc.getTransceivers()) t.usedForSender = true;
}
