#!/usr/bin/env node
// Another member in a hangout's room, as their own device would be: joins a room of the local media
// server through the LiveKit SDK with the token the local service's /hangouts/ID/token handed that
// member, publishes nothing, and stays until SIGTERM or SIGINT, when it leaves as a member who left
// (the server tells the service, which takes them out of the hangout).
//
//   node guest.mjs --url WS_URL --token TOKEN
//   Prints "guest joined ROOM as IDENTITY" once it is in the room; exits 0 after its leave, 1 when
//   the join fails, and 0 when the room is ended or the member removed.
import { loadRtcNode } from './deps.mjs';

function parseArgs(argv) {
  const out = {};
  const keys = { '--url': 'url', '--token': 'token' };
  for (let i = 0; i < argv.length; i++) {
    const key = keys[argv[i]];
    if (!key || i + 1 >= argv.length) throw new Error(`unknown or incomplete argument ${argv[i]}`);
    out[key] = argv[++i];
  }
  for (const k of ['url', 'token']) if (!out[k]) throw new Error(`--${k} is required`);
  return out;
}

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`guest: ${err.message}\n`);
    process.exit(2);
  }
  const lk = loadRtcNode();
  const { Room, RoomEvent } = lk;
  const room = new Room();
  let leaving = false;
  const leave = async (code) => {
    if (leaving) return;
    leaving = true;
    try {
      await room.disconnect();
      await lk.dispose();
    } finally {
      process.exit(code);
    }
  };
  process.on('SIGTERM', () => leave(0));
  process.on('SIGINT', () => leave(0));
  room.once(RoomEvent.Disconnected, () => leave(0));
  try {
    await room.connect(args.url, args.token, { autoSubscribe: false, dynacast: false });
  } catch (err) {
    process.stderr.write(`guest: could not join: ${err.message}\n`);
    await lk.dispose();
    process.exit(1);
  }
  process.stdout.write(`guest joined ${room.name} as ${room.localParticipant?.identity}\n`);
  // The SDK keeps the process alive while connected; this only keeps the event loop busy.
  setInterval(() => {}, 60000);
}

main().catch((err) => {
  process.stderr.write(`guest: ${err?.stack ?? err}\n`);
  process.exit(1);
});
