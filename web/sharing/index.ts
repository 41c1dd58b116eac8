// Team sharing over the local Wi-Fi. Until the principal device shares its
// data there is no snapshot to push: the push does nothing.
export async function pousserSnapshotSiPartageActif(): Promise<void> {}
