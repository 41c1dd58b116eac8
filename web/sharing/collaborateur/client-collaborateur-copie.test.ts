// The collaborator's copy of the server's data against a server that keeps
// versions as the host does: conditional refreshes, deadlines, one change
// per record from its drafts, conflicts kept or taken, and the principal's
// refusals of changes the server had accepted.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { moduleParTable, type ValeursFiche } from '../../core';
import type { ConflitSync } from '../../backup';
import { lireFileBrouillons } from './brouillons';
import { ClientCollaborateur } from './client-collaborateur';
import { MESSAGES_COLLABORATEUR } from './messages';
import { DELAI_REQUETE_MS } from '../protocole/requete';
import { CLE_OPS_ACCEPTEES, OPS_ACCEPTEES_MAX, retenirOpAcceptee } from './refus-mutations';
import { serveurAvecCopie, stockageMemoire } from './serveur-factice.test-utils';

const T = 'joueurs_quorvane';
const MODULE = moduleParTable(T)!;
const CTX = { utilisateur: 'awa', modeFormation: false };

function preparer() {
  const serveur = serveurAvecCopie({
    [T]: [
      { id: 'a', nom_surnom: 'Awa', buts: 2, op_uuid: 'op-srv', version_enregistrement: 3 },
      { id: 'b', nom_surnom: 'Bob', op_uuid: 'op-b', version_enregistrement: 1 },
    ],
  });
  const local = stockageMemoire();
  const conflits: ConflitSync[] = [];
  const client = new ClientCollaborateur({
    stockageLocal: local,
    stockageSession: stockageMemoire(),
    structureAvecDefauts: (s) => s ?? {},
    ajouterConflits: (c) => conflits.push(...c),
    fetchPartage: serveur.fetchPartage,
  });
  const mutations = () =>
    serveur.requetes.filter((r) => r.chemin.includes('mutate')).map((r) => r.corps!);
  const lectures = () => serveur.requetes.filter((r) => r.chemin.includes('snapshot'));
  const fiche = (id: string) => client.etat.tables[T].find((f) => f.id === id);
  /** A save from the form, as the module view makes it. */
  const enregistrer = (valeurs: ValeursFiche) => {
    const versionBase = fiche(String(valeurs.id))?.version_enregistrement as number | undefined;
    return client.source().enregistrer(MODULE, valeurs, { ...CTX, versionBase });
  };
  return { serveur, client, local, conflits, mutations, lectures, fiche, enregistrer };
}

async function connecte() {
  const p = preparer();
  await p.client.ouvrirSession('t'.repeat(64), { identifiant: 'awa' }, {});
  return p;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('a refresh costs nothing when nothing changed', () => {
  it('sends the validator back, takes a 304 as unchanged, and reads all after a change', async () => {
    const p = await connecte();
    expect(p.lectures()[0].validateur).toBe('');
    await p.client.rafraichirSnapshot();
    expect(p.lectures()[1].validateur).toBe('"r7-x"');
    expect(p.fiche('a')).toMatchObject({ buts: 2 });
    expect(p.client.etat.enLigne).toBe(true);

    p.serveur.ecrireAilleurs(T, { id: 'a', buts: 5, version_enregistrement: 4 });
    await p.client.rafraichirSnapshot();
    expect(p.fiche('a')).toMatchObject({ buts: 5 });
    await p.client.rafraichirSnapshot();
    expect(p.lectures().map((r) => r.validateur)).toEqual(['', '"r7-x"', '"r7-x"', '"r8-x"']);
  });

  it('lays its own accepted change on its copy: no read follows it, the next one is partial', async () => {
    const p = await connecte();
    const avant = p.lectures().length;
    const r = await p.enregistrer({ id: 'a', op_uuid: 'op-srv', buts: 3 });
    expect(r).toMatchObject({ ok: true });
    expect(p.lectures()).toHaveLength(avant);
    expect(p.fiche('a')).toMatchObject({ buts: 3, version_enregistrement: 4 });
    await p.client.rafraichirSnapshot();
    expect(p.lectures().at(-1)).toMatchObject({
      chemin: '/api/wifi/snapshot?partiel=1',
      validateur: '"r7-x"',
    });
    expect(p.serveur.etat.partielles).toBe(1);
    expect(p.fiche('a')).toMatchObject({ buts: 3, version_enregistrement: 4 });
    await p.client.rafraichirSnapshot();
    expect(p.lectures().at(-1)!.validateur).toBe('"r8-x"');
  });

  it('lays a partial answer: records written, records gone, others kept', async () => {
    const p = await connecte();
    p.serveur.ecrireAilleurs(T, { id: 'c', nom_surnom: 'Cé', version_enregistrement: 1 });
    p.serveur.ecrireAilleurs(T, { id: 'b', nom_surnom: 'Bob revu', version_enregistrement: 2 });
    p.serveur.etat.tables[T] = p.serveur.etat.tables[T].filter((f) => f.id !== 'a');
    p.serveur.ecrireAilleurs(T, { id: 'c', nom_surnom: 'Cé', version_enregistrement: 1 });
    await p.client.rafraichirSnapshot();
    expect(p.serveur.etat.partielles).toBe(1);
    expect(p.client.etat.tables[T].map((f) => [f.id, f.nom_surnom])).toEqual([
      ['b', 'Bob revu'],
      ['c', 'Cé'],
    ]);
    expect(p.client.etat.comptages[T]).toBe(2);
  });

  it('a partial answer from another revision than the one held is not laid', async () => {
    const p = await connecte();
    p.serveur.ecrireAilleurs(T, { id: 'b', nom_surnom: 'Bob revu', version_enregistrement: 2 });
    // As if the copy had been read at another revision than its validator's.
    (p.client as unknown as { copie: { revisionLue: number } }).copie.revisionLue = 5;
    await p.client.rafraichirSnapshot();
    expect(p.fiche('b')).toMatchObject({ nom_surnom: 'Bob' });
    await p.client.rafraichirSnapshot();
    expect(p.lectures().at(-1)!.validateur).toBe('');
    expect(p.fiche('b')).toMatchObject({ nom_surnom: 'Bob revu' });
  });
});

describe('a phone never waits without end', () => {
  it('a save the server never answers becomes a draft after the deadline, and says so', async () => {
    vi.useFakeTimers();
    const p = await connecte();
    p.serveur.etat.panne.mutate = 'jamais';
    let fini = false;
    const sauve = p.enregistrer({ id: 'a', buts: 4 }).then((r) => {
      fini = true;
      return r;
    });
    await vi.advanceTimersByTimeAsync(DELAI_REQUETE_MS - 1);
    expect(fini).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await sauve).toMatchObject({ ok: true, message: MESSAGES_COLLABORATEUR.delaiDepasse });
    expect(lireFileBrouillons(p.local)).toHaveLength(1);
    expect(p.client.etat.enLigne).toBe(false);
    expect(p.fiche('a')).toMatchObject({ buts: 4 });

    // A refresh that hangs just leaves the phone offline.
    p.serveur.etat.panne.snapshot = 'jamais';
    p.client.etat.enLigne = true;
    const lue = p.client.rafraichirSnapshot();
    await vi.advanceTimersByTimeAsync(DELAI_REQUETE_MS);
    await lue;
    expect(p.client.etat.enLigne).toBe(false);
  });

  it('a kept version that cannot be sent stays as a draft on the distant version', async () => {
    vi.useFakeTimers();
    const p = await connecte();
    p.serveur.etat.panne.mutate = 'jamais';
    const choix = p.client.resoudreConflitWifi(
      {
        table: T,
        id: 'a',
        local: { id: 'a', buts: 9, version_enregistrement: 3 },
        distant: { id: 'a', buts: 5, version_enregistrement: 4 },
        source: 'wifi',
      },
      'local',
    );
    await vi.advanceTimersByTimeAsync(2 * DELAI_REQUETE_MS);
    await choix;
    expect(lireFileBrouillons(p.local)).toMatchObject([
      { table: T, base_version: 4, record: { id: 'a', buts: 9, version_enregistrement: 5 } },
    ]);
    expect(p.fiche('a')).toMatchObject({ buts: 9 });
  });
});

describe('drafts of one record are one change on the version last read', () => {
  it('two offline saves replay as one change based on that version', async () => {
    const p = await connecte();
    p.serveur.etat.panne.mutate = 'reseau';
    await p.enregistrer({ id: 'a', buts: 3 });
    await p.enregistrer({ id: 'a', nom_surnom: 'Awa K.' });
    const file = lireFileBrouillons(p.local);
    expect(file).toHaveLength(1);
    expect(file[0]).toMatchObject({ base_version: 3, record: { buts: 3, nom_surnom: 'Awa K.' } });
    p.serveur.etat.panne.mutate = null;
    await p.client.rejouerBrouillons();
    // What only this phone reads never goes on the wire.
    expect(p.mutations().filter((m) => 'ops_absorbes' in m)).toEqual([]);
    expect(p.mutations().at(-1)).toMatchObject({ base_version: 3, record: { buts: 3 } });
    expect(p.serveur.etat.tables[T][0]).toMatchObject({
      buts: 3,
      nom_surnom: 'Awa K.',
      version_enregistrement: 4,
    });
    expect(p.conflits).toEqual([]);
    expect(lireFileBrouillons(p.local)).toEqual([]);
  });

  it('never slips past another writer: the one change meets the 409', async () => {
    const p = await connecte();
    p.serveur.etat.panne.mutate = 'reseau';
    await p.enregistrer({ id: 'a', buts: 3 });
    await p.enregistrer({ id: 'a', nom_surnom: 'Awa K.' });
    p.serveur.etat.panne.mutate = null;
    p.serveur.ecrireAilleurs(T, {
      id: 'a',
      buts: 7,
      op_uuid: 'op-coach',
      version_enregistrement: 4,
    });
    await p.client.rejouerBrouillons();
    expect(p.mutations()).toHaveLength(3); // two failed saves, one replay
    expect(p.serveur.etat.tables[T][0]).toMatchObject({ buts: 7 });
    expect(p.conflits).toMatchObject([
      { id: 'a', local: { buts: 3, nom_surnom: 'Awa K.' }, distant: { buts: 7 } },
    ]);
  });

  it('an earlier draft that did reach the server is its own write, not a conflict', async () => {
    const p = await connecte();
    // The first save is applied but its answer is lost; the second is made offline.
    p.serveur.etat.panne.mutate = 'perdue';
    await p.enregistrer({ id: 'a', buts: 3 });
    expect(p.serveur.etat.tables[T][0]).toMatchObject({ buts: 3, version_enregistrement: 4 });
    p.serveur.etat.panne.mutate = 'reseau';
    await p.enregistrer({ id: 'a', nom_surnom: 'Awa K.' });
    p.serveur.etat.panne.mutate = null;
    await p.client.rejouerBrouillons();
    expect(p.conflits).toEqual([]);
    expect(p.serveur.etat.tables[T][0]).toMatchObject({
      buts: 3,
      nom_surnom: 'Awa K.',
      version_enregistrement: 5,
    });
    expect(lireFileBrouillons(p.local)).toEqual([]);
  });

  it('a newer save online takes the draft over: the old draft is never replayed against it', async () => {
    const p = await connecte();
    p.serveur.etat.panne.mutate = 'reseau';
    await p.enregistrer({ id: 'a', buts: 3 });
    p.serveur.etat.panne.mutate = null;
    const r = await p.enregistrer({ id: 'a', buts: 4 });
    expect(r).toMatchObject({ ok: true });
    expect(p.mutations().at(-1)).toMatchObject({ base_version: 3, record: { buts: 4 } });
    expect(p.mutations().at(-1)).not.toHaveProperty('ops_absorbes');
    expect(lireFileBrouillons(p.local)).toEqual([]);
    await p.client.rejouerBrouillons();
    expect(p.conflits).toEqual([]);
    expect(p.serveur.etat.tables[T][0]).toMatchObject({ buts: 4, version_enregistrement: 4 });
  });
});

describe('deletions', () => {
  it('a deletion accepted online drops the waiting draft of that record, which would bring it back', async () => {
    const p = await connecte();
    p.serveur.etat.panne.mutate = 'reseau';
    await p.enregistrer({ id: 'a', buts: 3 });
    p.serveur.etat.panne.mutate = null;
    expect(await p.client.source().supprimer(MODULE, ['a'], 'awa')).toEqual({ ok: true });
    expect(lireFileBrouillons(p.local)).toEqual([]);
    await p.client.rejouerBrouillons();
    expect(p.serveur.etat.tables[T].map((f) => f.id)).toEqual(['b']);
    expect(p.fiche('a')).toBeUndefined();
  });
});

describe('after a 409', () => {
  it('keeping the local version sends it on the current version, and a later save does not reopen it', async () => {
    const p = await connecte();
    p.serveur.ecrireAilleurs(T, {
      id: 'a',
      buts: 7,
      op_uuid: 'op-coach',
      version_enregistrement: 4,
    });
    const refus = await p.client
      .source()
      .enregistrer(MODULE, { id: 'a', buts: 3 }, { ...CTX, versionBase: 3 });
    expect(refus).toMatchObject({ ok: false, conflit: true, fermerFormulaire: true });
    expect(p.conflits).toHaveLength(1);

    await p.client.resoudreConflitWifi(p.conflits[0], 'local');
    expect(p.serveur.etat.tables[T][0]).toMatchObject({ buts: 3, version_enregistrement: 5 });
    expect(p.fiche('a')).toMatchObject({ buts: 3, version_enregistrement: 5 });

    // The same stale form saved again ("Mettre à jour" on version 3).
    const encore = await p.client
      .source()
      .enregistrer(MODULE, { id: 'a', buts: 3, nom_surnom: 'Awa' }, { ...CTX, versionBase: 3 });
    expect(encore).toMatchObject({ ok: true });
    expect(p.conflits).toHaveLength(1);
    expect(p.serveur.etat.tables[T][0]).toMatchObject({ version_enregistrement: 6 });
  });

  it('taking the distant version sends nothing and shows it', async () => {
    const p = await connecte();
    p.serveur.ecrireAilleurs(T, {
      id: 'a',
      buts: 7,
      op_uuid: 'op-coach',
      version_enregistrement: 4,
    });
    await p.client.source().enregistrer(MODULE, { id: 'a', buts: 3 }, { ...CTX, versionBase: 3 });
    const avant = p.mutations().length;
    await p.client.resoudreConflitWifi(p.conflits[0], 'distant');
    expect(p.mutations()).toHaveLength(avant);
    expect(p.fiche('a')).toMatchObject({ buts: 7 });
  });
});

describe("the principal's refusals", () => {
  it('shows once a notice naming the record, for this phone’s own accepted changes only', async () => {
    const p = await connecte();
    await p.enregistrer({ id: 'a', buts: 3 });
    await p.enregistrer({ id: 'b', nom_surnom: 'Bob' });
    const [opA, opB] = p.mutations().map((m) => String(m.op_uuid));
    p.serveur.etat.refus = [
      { op_uuid: opA, table: T, fiche_id: 'a', libelle: 'Awa', raison: 'conflit', horodatage: 't' },
      {
        op_uuid: opB,
        table: T,
        fiche_id: 'b',
        libelle: 'Bob',
        raison: 'supprimee',
        horodatage: 't',
      },
      { op_uuid: 'op-autre', table: T, fiche_id: 'c', libelle: 'Cé', raison: 'conflit' },
    ];
    p.serveur.ecrireAilleurs(T, { id: 'z', version_enregistrement: 1 });
    await p.client.rafraichirSnapshot();
    expect(p.client.etat.avisRefus.map((a) => a.texte)).toEqual([
      "Votre modification de « Awa » n'a pas été retenue par l'appareil maître : la fiche y avait été modifiée entre-temps. Ouvrez-la pour reprendre votre saisie.",
      "Votre modification de « Bob » n'a pas été retenue par l'appareil maître : la fiche y avait été supprimée.",
    ]);
    p.client.fermerAvisRefus(opA);
    expect(p.client.etat.avisRefus).toHaveLength(1);
    // Still listed in the next snapshots: not shown again.
    p.serveur.ecrireAilleurs(T, { id: 'y', version_enregistrement: 1 });
    await p.client.rafraichirSnapshot();
    expect(p.client.etat.avisRefus).toHaveLength(1);
  });

  it('remembers a bounded number of accepted changes', () => {
    const s = stockageMemoire();
    for (let i = 0; i < OPS_ACCEPTEES_MAX + 5; i += 1) retenirOpAcceptee(s, `op-${i}`);
    const ops = JSON.parse(s.lire(CLE_OPS_ACCEPTEES)!) as string[];
    expect(ops).toHaveLength(OPS_ACCEPTEES_MAX);
    expect(ops[0]).toBe('op-5');
  });
});
