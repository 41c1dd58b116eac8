// Backup and exchange. Only the preventive copy's contract lives here until
// the encrypted backup work lands with the real copy.
export interface ResultatPreventive {
  ok: boolean;
  message: string;
  chemin?: string;
}

/** Not built in this branch: it answers a failure, so no update ever runs without a backup. */
export function sauvegardePreventive(
  _options: { utilisateur?: string } = {},
): Promise<ResultatPreventive> {
  return Promise.resolve({
    ok: false,
    message:
      'Sauvegarde préventive indisponible dans cette version : la mise à jour est annulée, vos données sont intactes.',
  });
}
