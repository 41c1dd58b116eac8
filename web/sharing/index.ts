// Team sharing over the local network. The sharing work fills this module;
// until then sharing is never active, so there is no snapshot to push.

/** Pushes a fresh snapshot to the LAN server when team sharing is on; otherwise does nothing. */
export function pousserSnapshotSiPartageActif(): Promise<void> {
  return Promise.resolve();
}
