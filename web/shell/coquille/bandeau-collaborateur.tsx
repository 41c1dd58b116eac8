// The strip above the header of a signed-in collaborator device: the link
// to the principal device (blue online, amber offline), the account, the
// drafts waiting, and the buttons to synchronise now or sign out. Below it,
// the notices of this device's changes the principal device did not keep.
import { etatBandeau, type EtatCollaborateur } from '../../sharing';

export function BandeauCollaborateur(props: {
  etat: EtatCollaborateur;
  synchroniser: () => void;
  deconnecter: () => void;
  fermerAvis: (op: string) => void;
}) {
  const b = etatBandeau({
    enLigne: props.etat.enLigne,
    compte: props.etat.compte,
    brouillons: props.etat.brouillons,
  });
  return (
    <>
      <div
        className="kalvor-banniere-wifi"
        data-testid="banniere-wifi-secondaire"
        data-en-ligne={props.etat.enLigne ? 'oui' : 'non'}
        style={{ background: b.fond, color: '#FFFFFF' }}
      >
        <span data-testid="statut-wifi-secondaire">
          {b.statut}{' '}
          {b.compteur && <strong data-testid="compteur-brouillons-wifi">{b.compteur}</strong>}
        </span>
        <span className="kalvor-banniere-wifi-actions">
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid="btn-sync-wifi-maintenant"
            onClick={props.synchroniser}
          >
            Synchroniser
          </button>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid="btn-deconnexion-wifi"
            onClick={props.deconnecter}
          >
            Déconnexion
          </button>
        </span>
      </div>
      {props.etat.avisRefus.map((avis) => (
        <div
          key={avis.op_uuid}
          className="kalvor-avis-refus-wifi"
          role="alert"
          data-testid="avis-refus-wifi"
        >
          <p>{avis.texte}</p>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid="btn-fermer-avis-refus-wifi"
            onClick={() => props.fermerAvis(avis.op_uuid)}
          >
            Compris
          </button>
        </div>
      ))}
    </>
  );
}
