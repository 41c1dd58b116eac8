// Screens whose content comes later show their title and say so plainly.
import { useNavigation } from '../../composants';

export function EcranBientot({ titre }: { titre: string }) {
  const app = useNavigation();
  return (
    <section className="kalvor-ecran" data-testid={`ecran-${app.ecran.replace(/_/g, '-')}`}>
      <h1>{titre}</h1>
      <div className="kalvor-carte">
        <p>
          <strong>Bientôt disponible.</strong>
        </p>
        <p className="kalvor-muted">
          Cet écran sera ajouté dans une prochaine version de l'application.
        </p>
        <button type="button" className="kalvor-btn" onClick={() => app.naviguer('accueil')}>
          Retour au tableau de bord
        </button>
      </div>
    </section>
  );
}
