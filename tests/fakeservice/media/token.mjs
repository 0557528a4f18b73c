// Join and admin tokens of the local media server: JSON Web Tokens signed with HMAC-SHA256 by the
// holder of the API secret (the local service, the seed speaker and the tests).
//
// Header: {"alg":"HS256","typ":"JWT"}
// Claims:
//   iss       the API key (the server knows one key and its secret from its command line)
//   sub       the participant's identity (required for a join; unique in a room)
//   name      display name (optional, string)
//   metadata  opaque string handed to every participant (optional)
//   nbf, exp  seconds since the epoch; exp is required, nbf optional; 10 s of clock skew allowed
//   video     the grant:
//     roomJoin      true to join
//     room          the one room the token is for (required with roomJoin or roomAdmin)
//     canPublish, canSubscribe, canPublishData   default true when absent
//     canUpdateOwnMetadata                      default false
//     roomAdmin     true for the control endpoint (end a room, remove a participant, list)
// Encoding: base64url without padding of the header, the claims and the signature, joined by '.'.
import crypto from 'node:crypto';

const b64url = (buf) => Buffer.from(buf).toString('base64url');
const SKEW_S = 10;

/** Signs `claims` (an object as above) with `secret`; sets iss to `apiKey`. */
export function signToken(apiKey, secret, claims) {
  const header = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64url(JSON.stringify({ ...claims, iss: apiKey }));
  const sig = crypto.createHmac('sha256', secret).update(`${header}.${body}`).digest();
  return `${header}.${body}.${b64url(sig)}`;
}

/** A join token for `room` valid `ttlS` seconds from now. */
export function joinToken(apiKey, secret, { identity, name = '', metadata = '', room, ttlS = 6 * 3600, nowS, grant = {} }) {
  const now = nowS ?? Math.floor(Date.now() / 1000);
  return signToken(apiKey, secret, {
    sub: identity, name, metadata, nbf: now, exp: now + ttlS,
    video: { roomJoin: true, room, canPublish: true, canSubscribe: true, canPublishData: true, ...grant },
  });
}

/** An admin token for the control endpoint, limited to `room`. */
export function adminToken(apiKey, secret, { room, ttlS = 600, nowS }) {
  const now = nowS ?? Math.floor(Date.now() / 1000);
  return signToken(apiKey, secret, { sub: 'local-service', nbf: now, exp: now + ttlS, video: { roomAdmin: true, room } });
}

export class TokenError extends Error {}

/**
 * Checks a token against the one key pair; returns its claims or throws a TokenError whose message
 * is what the server answers.
 */
export function verifyToken(token, apiKey, secret, nowS = Math.floor(Date.now() / 1000)) {
  if (typeof token !== 'string' || token.length > 8192) throw new TokenError('invalid token');
  const parts = token.split('.');
  if (parts.length !== 3) throw new TokenError('invalid token: malformed');
  let header, claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    throw new TokenError('invalid token: malformed');
  }
  if (!header || header.alg !== 'HS256') throw new TokenError('invalid token: unsupported algorithm');
  if (!claims || typeof claims !== 'object') throw new TokenError('invalid token: malformed');
  if (claims.iss !== apiKey) throw new TokenError('invalid API key');
  const want = crypto.createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const got = Buffer.from(parts[2], 'base64url');
  if (got.length !== want.length || !crypto.timingSafeEqual(got, want)) throw new TokenError('invalid token: signature is invalid');
  if (typeof claims.exp !== 'number') throw new TokenError('invalid token: no expiry');
  if (nowS > claims.exp + SKEW_S) throw new TokenError('invalid token: token is expired');
  if (typeof claims.nbf === 'number' && nowS + SKEW_S < claims.nbf) throw new TokenError('invalid token: token is not valid yet');
  const video = claims.video && typeof claims.video === 'object' ? claims.video : {};
  return { ...claims, video };
}

/** The grant of a verified join token for `room`, or throws a TokenError. */
export function joinGrant(claims, room) {
  const v = claims.video;
  if (!v.roomJoin) throw new TokenError('permissions denied: no room join grant');
  if (typeof v.room !== 'string' || !v.room) throw new TokenError('permissions denied: no room in the grant');
  if (room !== undefined && v.room !== room) throw new TokenError('permissions denied: the token is for another room');
  if (typeof claims.sub !== 'string' || !claims.sub) throw new TokenError('invalid token: no identity');
  const flag = (k, d) => (typeof v[k] === 'boolean' ? v[k] : d);
  return {
    identity: claims.sub,
    name: typeof claims.name === 'string' ? claims.name : '',
    metadata: typeof claims.metadata === 'string' ? claims.metadata : '',
    room: v.room,
    canPublish: flag('canPublish', true),
    canSubscribe: flag('canSubscribe', true),
    canPublishData: flag('canPublishData', true),
    canUpdateOwnMetadata: flag('canUpdateOwnMetadata', false),
  };
}
