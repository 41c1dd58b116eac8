// The sync-package buttons under the team screen's account table: export
// this device's records to a file, import a file from another principal
// device. Conflicts found by an import join the shell's conflict queue,
// whose dialog then opens; messages go to the team screen's message area.
import { useRef, useState } from 'react';
import { Icone, useSession } from '../../composants';
import { exporterPaquetSync, importerPaquetSync, MESSAGE_PAQUET_INVALIDE } from '../../backup';
import { APPLICATION } from '../../types';

export function ActionsPaquetsSync() {
  const app = useSession();
  const [occupe, setOccupe] = useState(false);
  const choix = useRef<HTMLInputElement>(null);
  const utilisateur = app.session?.identifiant ?? 'proprietaire';

  const exporter = async (): Promise<void> => {
    setOccupe(true);
    try {
      const r = await exporterPaquetSync(`${APPLICATION.nom} · ${utilisateur}`);
      app.definirMessageEquipe(r.message);
    } finally {
      setOccupe(false);
    }
  };

  const importer = async (fichier: File | undefined): Promise<void> => {
    // The chooser is emptied so that the same file can be chosen again.
    if (choix.current) choix.current.value = '';
    if (!fichier) return;
    setOccupe(true);
    try {
      let texte: string;
      try {
        texte = await fichier.text();
      } catch {
        app.definirMessageEquipe(MESSAGE_PAQUET_INVALIDE);
        return;
      }
      const r = await importerPaquetSync(texte, utilisateur);
      app.definirMessageEquipe(r.message);
      if (r.ok) {
        app.signalerDonneesModifiees();
        app.ajouterConflits(r.conflits);
      }
    } finally {
      setOccupe(false);
    }
  };

  return (
    <div className="kalvor-paquets-sync" data-testid="actions-paquets-sync">
      <button
        type="button"
        className="kalvor-btn"
        data-testid="btn-exporter-paquet-sync"
        disabled={occupe}
        onClick={() => void exporter()}
      >
        <Icone nom="exporter" />
        Exporter paquet sync (.json)
      </button>
      <label className="kalvor-btn" aria-disabled={occupe} data-testid="label-importer-paquet-sync">
        <Icone nom="importer" />
        Importer paquet sync (.json)
        <input
          ref={choix}
          type="file"
          accept=".json,application/json"
          hidden
          disabled={occupe}
          data-testid="input-importer-paquet-sync"
          onChange={(e) => void importer(e.target.files?.[0])}
        />
      </label>
    </div>
  );
}
