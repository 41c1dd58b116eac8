// The team road runs inside a network namespace of its own: loopback up,
// 10.77.0.1/32 on it and the default route through it, so the LAN server's
// address probe picks 10.77.0.1 and no test packet leaves the namespace.
// A pair of linked virtual interfaces, both ends inside, without addresses
// or routes, stands for the phone's Wi-Fi link: with only loopback the
// browser thinks itself offline and never tells the page it is back online.
// An e2e file calls `dansEspaceReseau` at its top: outside the namespace it
// re-runs itself under `unshare -n` (root) and reports that run's outcome.
import { spawn } from 'node:child_process';
import { relative, resolve } from 'node:path';

export const ADRESSE_LAN = '10.77.0.1';
const MARQUE = 'KALVOR_E2E_ESPACE_RESEAU';
const RACINE = resolve(import.meta.dirname, '..');

export function dansEspaceReseau(): boolean {
  return process.env[MARQUE] === '1';
}

/** Runs the e2e file again inside a fresh namespace; resolves with its exit code and output. */
export async function relancerDansEspaceReseau(
  fichier: string,
  configuration = 'vitest.e2e.config.ts',
): Promise<{ code: number; sortie: string }> {
  const script = [
    'set -e',
    'ip link set lo up',
    `ip addr add ${ADRESSE_LAN}/32 dev lo`,
    'ip route add default dev lo',
    '{ ip link add kalvor0 type veth peer name kalvor1 && ip link set kalvor0 up && ip link set kalvor1 up; } 2>/dev/null || true',
    `exec npx vitest run --config ${configuration} ${relative(RACINE, fichier)}`,
  ].join('\n');
  return await new Promise((ok, ko) => {
    const enfant = spawn('unshare', ['-n', 'sh', '-c', script], {
      cwd: RACINE,
      env: { ...process.env, [MARQUE]: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let sortie = '';
    const garder = (morceau: Buffer): void => {
      process.stdout.write(morceau);
      sortie = (sortie + morceau.toString()).slice(-20000);
    };
    enfant.stdout.on('data', garder);
    enfant.stderr.on('data', garder);
    enfant.once('error', ko);
    enfant.once('exit', (code) => ok({ code: code ?? 1, sortie }));
  });
}
