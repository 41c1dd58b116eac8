// The team calendar's subscription address while sharing is on: a phone's
// calendar app scans or pastes it and follows fixtures and sessions.
import { useMemo, type ReactElement } from 'react';
import { copierPressePapiers } from '../../composants';
import { qrCodeSvg } from '../../security';

const TAILLE_QR_IMAGE = 200;
const TAILLE_QR_AFFICHEE = 176;

export function AbonnementCalendrier(p: {
  adresse: string;
  afficherMessage: (m: string) => void;
}): ReactElement {
  const qr = useMemo(() => qrCodeSvg(p.adresse, TAILLE_QR_IMAGE), [p.adresse]);
  const copier = async (): Promise<void> => {
    // A refused clipboard says nothing: the address stays on screen to copy by hand.
    if (await copierPressePapiers(p.adresse)) {
      p.afficherMessage('Lien d’abonnement au calendrier copié dans le presse-papiers.');
    }
  };
  return (
    <div className="kalvor-invitation" data-testid="bloc-abonnement-calendrier">
      <div className="kalvor-invitation-texte">
        <h3>Calendrier de l’équipe</h3>
        <p className="kalvor-muted">
          Abonnez le calendrier du téléphone à cette adresse (même réseau Wi-Fi) : les matchs et les
          séances à venir s’y mettent à jour tant que le partage est actif. Ne la donnez qu’aux
          membres de l’équipe.
        </p>
        <p className="kalvor-invitation-lien">
          <span data-testid="adresse-abonnement-calendrier">{p.adresse}</span>
        </p>
        <div className="kalvor-equipe-ligne">
          <button
            type="button"
            className="kalvor-btn"
            data-testid="btn-copier-abonnement-calendrier"
            onClick={() => void copier()}
          >
            Copier le lien
          </button>
        </div>
      </div>
      <figure className="kalvor-invitation-qr">
        <img
          src={qr}
          width={TAILLE_QR_AFFICHEE}
          height={TAILLE_QR_AFFICHEE}
          data-testid="qr-abonnement-calendrier"
          alt="QR Code abonnement au calendrier de l’équipe"
        />
        <figcaption>Scanner pour s’abonner</figcaption>
      </figure>
    </div>
  );
}
