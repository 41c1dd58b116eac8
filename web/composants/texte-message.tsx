// Text of a status message. Messages carry host answers such as a saved
// file's full path, or a summary to copy: the path shows as its file name
// with the folder on demand, long words break instead of widening the page,
// and line breaks are kept. On the desktop host a saved file's folder can be
// opened in the computer's file manager.
import { Fragment, useState } from 'react';
import { hoteBureau, ouvrirDossierLocal } from '../bridge';
import './texte-message.css';

/**
 * An absolute path (Unix or Windows form) at the start of the message or after
 * a space: at least one folder, then a file name with its extension. Folder and
 * file names may hold spaces, as the application's own folder and many user
 * folders do, but neither begins nor ends with one; the path ends at the end
 * of the message, or before a space, optionally after one punctuation mark.
 */
const NOM = String.raw`[^/\\\s](?:[^/\\\n]*[^/\\\s])?`;
const CHEMIN = new RegExp(
  String.raw`(?<=^|\s)(?:[A-Za-z]:\\|/)(?:${NOM}[/\\])+[^/\\\s][^/\\\n]*?\.[A-Za-z0-9]{1,8}(?=[.,;:)]?(?:\s|$))`,
  'g',
);

export interface MorceauMessage {
  texte: string;
  /** Set on a path: the folder part, with its trailing separator. */
  dossier?: string;
}

/** Splits a message into plain text and file paths. */
export function decouperMessage(message: string): MorceauMessage[] {
  const morceaux: MorceauMessage[] = [];
  let depuis = 0;
  for (const trouve of message.matchAll(CHEMIN)) {
    const debut = trouve.index;
    if (debut > depuis) morceaux.push({ texte: message.slice(depuis, debut) });
    const chemin = trouve[0];
    const coupure = Math.max(chemin.lastIndexOf('/'), chemin.lastIndexOf('\\')) + 1;
    morceaux.push({ texte: chemin.slice(coupure), dossier: chemin.slice(0, coupure) });
    depuis = debut + chemin.length;
  }
  if (depuis < message.length) morceaux.push({ texte: message.slice(depuis) });
  return morceaux;
}

function Chemin({ nom, dossier }: { nom: string; dossier: string }) {
  const [ouvert, setOuvert] = useState(false);
  const [echec, setEchec] = useState('');
  // Only the desktop host has a file manager to show the folder in.
  const avecDossier = hoteBureau() !== null;
  const ouvrirDossier = async (): Promise<void> => {
    setEchec('');
    const r = await ouvrirDossierLocal(`${dossier}${nom}`);
    if (!r.ok) setEchec(r.message || 'Ouverture du dossier impossible.');
  };
  return (
    <span className="kalvor-message-chemin" title={`${dossier}${nom}`}>
      {ouvert && <span className="kalvor-message-dossier">{dossier}</span>}
      <strong>{nom}</strong>{' '}
      <button
        type="button"
        className="kalvor-message-bouton-dossier"
        aria-expanded={ouvert}
        onClick={() => setOuvert((o) => !o)}
      >
        {ouvert ? 'masquer le dossier' : 'voir le dossier'}
      </button>
      {avecDossier ? (
        <>
          {' '}
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact kalvor-message-ouvrir-dossier"
            data-testid="btn-ouvrir-dossier"
            onClick={() => void ouvrirDossier()}
          >
            Ouvrir le dossier
          </button>
        </>
      ) : null}
      {echec ? (
        <span className="kalvor-message-echec-dossier" role="alert">
          {' '}
          {echec}
        </span>
      ) : null}
    </span>
  );
}

export function TexteMessage({ texte }: { texte: string }) {
  return (
    <span className="kalvor-message-texte">
      {decouperMessage(texte).map((m, n) =>
        m.dossier === undefined ? (
          <Fragment key={n}>{m.texte}</Fragment>
        ) : (
          <Chemin key={n} nom={m.texte} dossier={m.dossier} />
        ),
      )}
    </span>
  );
}
