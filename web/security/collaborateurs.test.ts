import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { baseEssai as db } from '../core/base-essai.fixture';
import { ecrireMeta, lireComptes, lireJournal, lireMeta, type Compte } from '../core';
import {
  basculerAccesCollaborateur,
  creerCollaborateur,
  inviterCollaborateur,
  saisieApresCreation,
  saisieCollaborateurInitiale,
  verifierCodeInvitation,
  type ContexteEquipe,
  type SaisieCollaborateur,
} from './collaborateurs';
import { creerInvitation, lireInvitations, type Invitation } from './invitations';
import { verifierJournal } from './journal';

const T0 = Date.UTC(2026, 11, 1, 10, 0, 0);
// PBKDF2 at 600,000 iterations is measured elsewhere; here a visible stand-in keeps tests fast.
const deriver = (secret: string, sel: string): Promise<string> =>
  Promise.resolve(`h:${secret}:${sel}`);

const PROPRIETAIRE: Compte = {
  id: 'id-proprio',
  identifiant: 'capitaine',
  nom_complet: 'Paul Mbemba',
  role: 'proprietaire',
  sel_hex: '00',
  pin_hash_hex: '00',
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
};

let contexte: ContexteEquipe;

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
  await db.comptes.put(PROPRIETAIRE);
  contexte = {
    acteur: { identifiant: 'capitaine', role: 'proprietaire' },
    adresseBase: 'http://127.0.0.1:47821/',
    maintenantMs: T0,
    deriver,
  };
});

const saisie = (partiel: Partial<SaisieCollaborateur> = {}): SaisieCollaborateur => ({
  ...saisieCollaborateurInitiale('CG'),
  nomComplet: '  Awa <b>Ndiaye</b> ⚽ ',
  identifiant: ' Awa.N ',
  pin: '123456',
  motDePasse: 'secret',
  telephoneWhatsapp: ' +242 06 111 22 33 ',
  ...partiel,
});

async function etatStocke() {
  return {
    comptes: (await lireComptes()).length,
    journal: (await lireJournal()).length,
    invitations: await lireMeta<unknown>('invitations_equipe', null),
  };
}

describe('the creation form', () => {
  it.each([
    ['CG', '+242 '],
    ['CM', '+237 '],
    ['??', '+242 '],
  ])('starts the WhatsApp number of country %s with %j', (pays, attendu) => {
    const s = saisieCollaborateurInitiale(pays);
    expect(s.telephoneWhatsapp).toBe(attendu);
    expect([s.role, s.nomWifi, s.nomComplet, s.pin]).toEqual(['operateur', 'Wi-Fi Équipe', '', '']);
  });

  it("keeps role and Wi-Fi name after a creation, never the previous person's phone", () => {
    const s = saisieApresCreation(saisie({ role: 'lecteur', nomWifi: 'Lions' }), 'CM');
    expect(s).toMatchObject({ nomComplet: '', identifiant: '', pin: '', motDePasse: '' });
    expect(s).toMatchObject({ role: 'lecteur', nomWifi: 'Lions', telephoneWhatsapp: '+237 ' });
  });
});

describe('creerCollaborateur', () => {
  it('stores the account, the invitation at the head of the list and the journal entry', async () => {
    const r = await creerCollaborateur(saisie({ role: 'gestionnaire' }), contexte);
    if (!r.ok) throw new Error(r.message);
    const compte = (await lireComptes()).find((c) => c.identifiant === 'awa.n');
    expect(compte).toMatchObject({
      identifiant: 'awa.n',
      nom_affiche: 'awa.n',
      nom_complet: 'Awa <b>Ndiaye</b> ⚽',
      role: 'gestionnaire',
      actif: true,
      premier_acces: true,
      telephone_whatsapp: '+242 06 111 22 33',
      cree_le: '2026-12-01T10:00:00.000Z',
    });
    // One salt for both secrets.
    expect(compte?.pin_hash_hex).toBe(`h:123456:${compte?.sel_hex}`);
    expect(compte?.mot_de_passe_hash_hex).toBe(`h:secret:${compte?.sel_hex}`);
    expect(compte?.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    const invitations = await lireInvitations();
    expect(invitations[0]).toMatchObject({
      collaborateur_id: compte?.id,
      identifiant: 'awa.n',
      telephone_whatsapp: '+242 06 111 22 33',
      lien_local: `http://127.0.0.1:47821/rejoindre-equipe?invite=${invitations[0].code}`,
    });
    expect(r.invitations).toEqual(invitations);
    expect(r.message).toBe(
      `Collaborateur créé (premier accès protégé). Invitation ${invitations[0].code} valable 15 minutes prête.`,
    );
    const journal = await lireJournal();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['capitaine', 'AJOUT_COLLABORATEUR', 'awa.n', 'gestionnaire'],
    ]);
  });

  it.each([
    ['an empty name', { nomComplet: '   ' }, 'Saisissez le nom complet'],
    ['an empty identifier', { identifiant: ' ' }, 'Saisissez le nom complet'],
    ['a five-character password', { motDePasse: '12345' }, 'Saisissez le nom complet'],
    ['a five-digit PIN', { pin: '12345' }, 'Saisissez le nom complet'],
    ['a PIN with letters', { pin: '12345a' }, 'Saisissez le nom complet'],
    [
      'an identifier differing by case and spaces',
      { identifiant: '  CAPITAINE ' },
      'Cet identifiant existe déjà sur cet appareil.',
    ],
  ])('refuses %s and stores nothing', async (_cas, partiel, debut) => {
    const avant = await etatStocke();
    const r = await creerCollaborateur(saisie(partiel), contexte);
    expect(r.ok).toBe(false);
    expect(r.message.startsWith(debut)).toBe(true);
    expect(await etatStocke()).toEqual(avant);
  });

  it('checks completeness before the identifier clash', async () => {
    const r = await creerCollaborateur(saisie({ identifiant: 'capitaine', pin: '1' }), contexte);
    expect(r.message).toBe(
      "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
    );
  });

  it.each([['superviseur'], ['proprietaire'], [undefined]])(
    'creates role %j as a reader',
    async (role) => {
      await creerCollaborateur(saisie({ role: role as string }), contexte);
      expect((await lireComptes()).find((c) => c.identifiant === 'awa.n')?.role).toBe('lecteur');
    },
  );

  it('is refused to a role that cannot manage the team', async () => {
    const r = await creerCollaborateur(saisie(), {
      ...contexte,
      acteur: { identifiant: 'g', role: 'gestionnaire' },
    });
    expect(r).toEqual({ ok: false, message: "Votre rôle ne permet pas de gérer l'équipe." });
    expect((await lireComptes()).length).toBe(1);
  });

  it('stores neither account nor invitation when the journal entry fails', async () => {
    const refus = (): never => {
      throw new Error('disque plein');
    };
    db.journal.hook('creating', refus);
    try {
      await expect(creerCollaborateur(saisie(), contexte)).rejects.toThrow();
    } finally {
      db.journal.hook('creating').unsubscribe(refus);
    }
    expect(await etatStocke()).toEqual({ comptes: 1, journal: 0, invitations: null });
  });
});

describe('invite, revoke, reactivate', () => {
  async function creerAwa(): Promise<Compte> {
    const r = await creerCollaborateur(saisie(), contexte);
    if (!r.ok || !r.compte) throw new Error(r.message);
    return r.compte;
  }

  it('adds a new invitation at the head and leaves the earlier ones, without a journal entry', async () => {
    const awa = await creerAwa();
    const r = await inviterCollaborateur(awa, { ...contexte, maintenantMs: T0 + 1000 });
    if (!r.ok) throw new Error(r.message);
    const liste = await lireInvitations();
    expect(liste).toHaveLength(2);
    expect(liste[0].code).toBe(r.invitation?.code);
    expect(liste[1].statut).toBe('active');
    expect(r.message).toBe(
      `Nouvelle invitation 15 minutes générée pour Awa <b>Ndiaye</b> ⚽ : code ${r.invitation?.code}.`,
    );
    expect((await lireJournal()).length).toBe(1);
  });

  it('revokes then reactivates with their journal entries; the chain stays intact', async () => {
    const awa = await creerAwa();
    const revoque = await basculerAccesCollaborateur(awa, contexte);
    expect(revoque).toMatchObject({ ok: true, message: 'Accès de awa.n révoqué immédiatement.' });
    expect((await db.comptes.get(awa.id))?.actif).toBe(false);
    if (!revoque.ok || !revoque.compte) throw new Error();
    expect(await inviterCollaborateur(revoque.compte, contexte)).toMatchObject({ ok: false });
    const reactive = await basculerAccesCollaborateur(revoque.compte, contexte);
    expect(reactive).toMatchObject({ ok: true, message: 'Compte awa.n réactivé.' });
    expect((await db.comptes.get(awa.id))?.actif).toBe(true);
    expect((await lireJournal()).map((e) => `${e.action} ${e.cible} ${e.details}`)).toEqual([
      'AJOUT_COLLABORATEUR awa.n operateur',
      'REVOCATION_COLLAB awa.n operateur',
      'REACTIVATION_COLLAB awa.n operateur',
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 3 });
  });

  it('never revokes the owner', async () => {
    expect((await basculerAccesCollaborateur(PROPRIETAIRE, contexte)).ok).toBe(false);
    expect((await db.comptes.get(PROPRIETAIRE.id))?.actif).toBe(true);
    expect(await lireJournal()).toEqual([]);
  });
});

describe('verifierCodeInvitation', () => {
  const inv = (code: string, partiel: Partial<Invitation> = {}): Invitation => ({
    ...creerInvitation('id-awa', 'awa', 'Awa', '', 'http://x', T0, code),
    ...partiel,
  });

  beforeEach(async () => {
    await ecrireMeta('invitations_equipe', [
      inv('111111'),
      inv('222222', { statut: 'consommee' }),
      inv('333333', { expire_le_ms: T0 - 1, expire_le: new Date(T0 - 1).toISOString() }),
    ]);
  });

  it.each([
    ['12a45', "Saisissez le code d'invitation à 6 chiffres."],
    ['12345', "Saisissez le code d'invitation à 6 chiffres."],
    ['999999', "Aucun code d'invitation correspondant trouvé sur cet appareil maître."],
    ['222222', 'Cette invitation a déjà été utilisée.'],
    [
      '333333',
      'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    ],
  ])('refuses %j and stores nothing', async (code, message) => {
    const avant = await etatStocke();
    expect(await verifierCodeInvitation(code, contexte)).toEqual({ ok: false, message });
    expect(await etatStocke()).toEqual(avant);
  });

  it('marks a valid code as used, once, with its journal entry', async () => {
    // Two checks of one fresh code at the same time: exactly one passes.
    const deux = await Promise.all([
      verifierCodeInvitation(' 111111 ', contexte),
      verifierCodeInvitation('111111', contexte),
    ]);
    expect(deux.map((d) => d.message).sort()).toEqual([
      'Cette invitation a déjà été utilisée.',
      'Invitation 111111 vérifiée et validée pour Awa (awa). Ce collaborateur peut se connecter.',
    ]);
    expect((await lireInvitations()).map((i) => i.statut)).toEqual([
      'consommee',
      'consommee',
      'active',
    ]);
    expect((await lireJournal()).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual(
      [['awa', 'INVITATION_VALIDEE', '111111', '15min_ok']],
    );
  });
});
