// Over everything once the host that served the page has stopped: the
// page cannot save or load anything more, and says so in plain words.
import { MESSAGE_HOTE_FERME } from '../../bridge';
import './avis-hote-ferme.css';

export function AvisHoteFerme() {
  return (
    <div
      className="kalvor-hote-ferme"
      role="alertdialog"
      aria-modal="true"
      data-testid="hote-ferme"
    >
      <p>{MESSAGE_HOTE_FERME}</p>
    </div>
  );
}
