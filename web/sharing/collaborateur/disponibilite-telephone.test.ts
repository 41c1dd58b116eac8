import { describe, expect, it } from 'vitest';
import { ClientCollaborateur } from './client-collaborateur';
import { serveurFactice, stockageMemoire, type Reponse } from './serveur-factice.test-utils';

const COMPTE = { id: 'c-kadi', identifiant: 'kadi', nom_complet: 'Kadi', role: 'lecteur' };
const DEMANDE = {
  evenement_table: 'matchs_tournois_foot',
  evenement_id: 'm1',
  reponse: 'present' as const,
  note: 'Arrive à 15 h',
};

async function client(reponse: Reponse) {
  const serveur = serveurFactice((r) =>
    r.chemin === '/api/wifi/disponibilite' ? reponse : { corps: { ok: true, tables: {} } },
  );
  const c = new ClientCollaborateur({
    stockageLocal: stockageMemoire(),
    stockageSession: stockageMemoire(),
    structureAvecDefauts: (s) => s,
    ajouterConflits: () => undefined,
    fetchPartage: serveur.fetchPartage,
  });
  await c.ouvrirSession('t'.repeat(64), COMPTE, {});
  return { c, serveur };
}

describe("a phone's answer", () => {
  it('names only the event, and lays the stored answer on the copy the home reads', async () => {
    const record = {
      id: 'matchs_tournois_foot:m1:c-kadi',
      compte_id: 'c-kadi',
      reponse: 'present',
    };
    const { c, serveur } = await client({ corps: { ok: true, record } });
    expect(await c.repondreDisponibilite(DEMANDE)).toMatchObject({ ok: true });
    const envoi = serveur.requetes.find((r) => r.chemin === '/api/wifi/disponibilite');
    expect(Object.keys(envoi?.corps ?? {}).sort()).toEqual([
      'evenement_id',
      'evenement_table',
      'note',
      'op_uuid',
      'reponse',
    ]);
    const lues = await c.source().disponibilites!.lire();
    expect(lues).toEqual({ reponses: [record], compteId: 'c-kadi' });
  });

  it.each<[string, Reponse, string, boolean]>([
    [
      'an event gone',
      { statut: 404, corps: { ok: false, erreur: 'Événement introuvable.' } },
      'Événement introuvable.',
      true,
    ],
    [
      'the network down',
      'reseau',
      'Appareil maître injoignable : réponse non envoyée, réessayez.',
      true,
    ],
    [
      'the session ended',
      { statut: 401, corps: { ok: false, erreur: 'Session expirée.' } },
      'Session expirée.',
      false,
    ],
  ])('%s: says so and keeps nothing', async (_nom, reponse, message, resteConnecte) => {
    const { c } = await client(reponse);
    expect(await c.repondreDisponibilite(DEMANDE)).toMatchObject({ ok: false, message });
    expect(c.etat.tables.disponibilites).toEqual([]);
    expect(c.etat.token !== null).toBe(resteConnecte);
  });
});
