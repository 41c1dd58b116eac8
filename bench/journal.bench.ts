// Cost of a record save as the journal grows (each save appends one chained
// entry and looks up the last one), then the cost of checking the whole chain.
import 'fake-indexeddb/auto';
import { it } from 'vitest';
import { enregistrerFiche } from '../web/core';
import { baseEssai as db } from '../web/core/base-essai.fixture';
import { verifierJournal } from '../web/security';

const NOMBRE_FICHES = 10_000;
const TRANCHE = 1_000;

const ECHAUFFEMENT = 300;

it('mesure les enregistrements et la vérification du journal', async () => {
  // Warm the JIT first, then start from an empty store, so the ratio shows growth only.
  for (let i = 0; i < ECHAUFFEMENT; i++) {
    await enregistrerFiche('matchs_tournois_foot', { adversaire_nom: `E${i}` }, 'proprietaire');
  }
  await Promise.all(db.tables.map((t) => t.clear()));
  const durees: number[] = [];
  for (let i = 0; i < NOMBRE_FICHES; i++) {
    const debut = performance.now();
    await enregistrerFiche(
      'joueurs_quorvane',
      { nom_surnom: `Joueur ${i}`, numero_maillot: i % 99, statut: 'Titulaire apte' },
      'proprietaire',
    );
    durees.push(performance.now() - debut);
  }
  const moyenne = (t: number[]) => t.reduce((a, b) => a + b, 0) / t.length;
  const premiers = moyenne(durees.slice(0, TRANCHE));
  const derniers = moyenne(durees.slice(-TRANCHE));
  console.log(`journal | ${TRANCHE} premiers enregistrements | moyenne ${premiers.toFixed(3)} ms`);
  console.log(`journal | ${TRANCHE} derniers enregistrements | moyenne ${derniers.toFixed(3)} ms`);
  console.log(
    `journal | rapport derniers/premiers | ${(derniers / premiers).toFixed(2)} (cible ≤ 1.5)`,
  );

  const debut = performance.now();
  const resultat = await verifierJournal();
  const ms = performance.now() - debut;
  console.log(
    `journal | verifierJournal sur ${resultat.total} entrées | ${ms.toFixed(0)} ms | intact=${resultat.intact}`,
  );
});
