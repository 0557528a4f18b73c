// What the official SDK's bench members (sdk_listener.mjs, sdk_speaker.mjs) share: their command
// line, and leaving the room when the bench ends them.

// The options of the command line, `--url`, `--room` and `--api-key` among them, with `secret`
// from SONVELA_MEDIA_API_SECRET; `options` maps further flags to the names they take, `defaults`
// gives values. Exits 2, saying what is missing, when one of those four is.
export function memberArgs(name, options = {}, defaults = {}) {
  const args = { ...defaults };
  const keys = { '--url': 'url', '--room': 'room', '--api-key': 'apiKey', ...options };
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[keys[process.argv[i]] ?? 'unknown'] = process.argv[i + 1];
  args.secret = process.env.SONVELA_MEDIA_API_SECRET;
  if (!args.url || !args.room || !args.apiKey || !args.secret) {
    process.stderr.write(`${name}: --url, --room, --api-key and SONVELA_MEDIA_API_SECRET are needed\n`);
    process.exit(2);
  }
  return args;
}

// On SIGTERM or SIGINT: leaves the room, lets the SDK go and exits 0.
export function leaveOnSignal(room, lk) {
  const stop = async () => {
    try {
      await room.disconnect();
      await lk.dispose();
    } finally {
      process.exit(0);
    }
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
