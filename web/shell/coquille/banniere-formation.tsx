// The training banner above the header: says plainly that what is typed now
// is fictitious, and offers the way back to the real data.
import './banniere-formation.css';

export function BanniereFormation({ quitter }: { quitter: () => void }) {
  return (
    <div className="kalvor-banniere-formation" role="status" data-testid="banniere-formation">
      <span>Mode formation — Données fictives isolées</span>
      <button type="button" data-testid="btn-quitter-formation" onClick={quitter}>
        Revenir au mode opérationnel
      </button>
    </div>
  );
}
