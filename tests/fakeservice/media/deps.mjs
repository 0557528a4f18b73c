// The pinned npm packages live in deps/npm at the top of the tree (installed by scripts/setup), not
// in a node_modules beside these scripts, so every import of them goes through here.
// SONVELA_NPM_DIR names another folder holding that package.json and node_modules.
import { createRequire } from 'node:module';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const npmDir = process.env.SONVELA_NPM_DIR || path.resolve(here, '../../../deps/npm');

if (!existsSync(path.join(npmDir, 'node_modules'))) {
  throw new Error(`the npm packages are not installed in ${npmDir}: run scripts/setup`);
}

const require = createRequire(path.join(npmDir, 'package.json'));

export const werift = require('werift');
export const protocol = require('@livekit/protocol');
export const ws = require('ws');
/**
 * Loaded only when asked: it starts the SDK's native library. Its JavaScript side logs every debug
 * line to stdout unless NODE_ENV is production.
 */
export const loadRtcNode = () => {
  process.env.NODE_ENV ??= 'production';
  return require('@livekit/rtc-node');
};
/**
 * The SDK's own request channel and message classes, for what @livekit/rtc-node 1.1.0 does not
 * wrap (muting a local track). Loaded by file, the same module instance rtc-node uses.
 */
export const loadRtcFfi = () => ({
  FfiClient: require(path.join(npmDir, 'node_modules/@livekit/rtc-node/dist/ffi_client.cjs')).FfiClient,
  bindings: require('@livekit/rtc-ffi-bindings'),
});
