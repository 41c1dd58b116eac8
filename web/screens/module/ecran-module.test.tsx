import 'fake-indexeddb/auto';
import {
  act,
  cleanup,
  configure,
  fireEvent,
  render,
  screen,
  waitFor,
} from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  FournisseurApplication,
  creerPileFermeture,
  FournisseurFermeture,
  VALEUR_PAR_DEFAUT,
} from '../../composants';
import { permissionsRole } from '../../security';
import { baseEssai as db } from '../../core/base-essai.fixture';
import { enregistrerFiche, lireJournal } from '../../core';
import { EcranModule } from './ecran-module';
import { MESSAGE_CONFLIT } from './use-formulaire-module';
import { memoireVues } from './memoire';
import { sourceLocale, type SourceFiches } from './source';

// The store runs on fake IndexedDB; a busy machine can take more than the default second.
configure({ asyncUtilTimeout: 10_000 });

let pile = creerPileFermeture();

function afficher(role: string) {
  pile = creerPileFermeture();
  return render(
    <FournisseurFermeture pile={pile}>
      <FournisseurApplication
        valeur={{
          ...VALEUR_PAR_DEFAUT,
          session: { id: 'c1', identifiant: 'kossi', nom_complet: 'Kossi', role },
          permissions: permissionsRole(role),
        }}
      >
        <EcranModule moduleId="module1" />
      </FournisseurApplication>
    </FournisseurFermeture>,
  );
}

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
  memoireVues.vider();
  window.localStorage.clear();
});
afterEach(cleanup);

describe('EcranModule', () => {
  it('garde la saisie dans le formulaire quand la fiche a changé ailleurs', async () => {
    const source: SourceFiches = {
      ...sourceLocale,
      enregistrer: () => Promise.resolve({ ok: false, conflit: true }),
    };
    render(
      <FournisseurApplication
        valeur={{ ...VALEUR_PAR_DEFAUT, permissions: permissionsRole('proprietaire') }}
      >
        <EcranModule moduleId="module1" source={source} />
      </FournisseurApplication>,
    );
    fireEvent.click(await screen.findByText('Créer le premier élément'));
    fireEvent.change(screen.getByTestId('champ-nom_surnom'), { target: { value: 'Zoé' } });
    fireEvent.change(screen.getByTestId('champ-telephone_joueur'), {
      target: { value: '+242 06 111 22 33' },
    });
    fireEvent.change(screen.getByTestId('champ-numero_maillot'), { target: { value: '4' } });
    fireEvent.change(screen.getByTestId('champ-buts_saison'), { target: { value: '2' } });
    fireEvent.click(screen.getByTestId('bouton-enregistrer'));
    await waitFor(() =>
      expect(screen.getByTestId('message-info-module').textContent).toContain(MESSAGE_CONFLIT),
    );
    expect((screen.getByTestId('champ-nom_surnom') as HTMLInputElement).value).toBe('Zoé');
  });

  it('crée un joueur, refuse un champ vide puis le modifie en version 2', async () => {
    afficher('proprietaire');
    fireEvent.click(await screen.findByText('Créer le premier élément'));
    fireEvent.click(screen.getByTestId('bouton-enregistrer'));
    expect(
      await screen.findByText('Le champ « Nom & surnom terrain » est obligatoire.'),
    ).toBeTruthy();

    fireEvent.change(screen.getByTestId('champ-nom_surnom'), {
      target: { value: 'Gaël « Le Mur »' },
    });
    fireEvent.change(screen.getByTestId('champ-telephone_joueur'), {
      target: { value: '+242 06 111 22 33' },
    });
    fireEvent.change(screen.getByTestId('champ-numero_maillot'), { target: { value: '4' } });
    fireEvent.change(screen.getByTestId('champ-buts_saison'), { target: { value: '1 250' } });
    expect(JSON.parse(window.localStorage.getItem('kalvor-draft-module1-op')!).buts_saison).toBe(
      1250,
    );
    fireEvent.click(screen.getByTestId('bouton-enregistrer'));
    expect(await screen.findByText('Enregistrement créé avec succès.')).toBeTruthy();
    expect(window.localStorage.getItem('kalvor-draft-module1-op')).toBeNull();
    expect(screen.getByTestId('compte-module1').textContent).toBe('1 élément');

    // The list's message goes once the user moves on to the form.
    fireEvent.click(screen.getByTestId('modifier-ligne-module1'));
    expect(screen.queryByText('Enregistrement créé avec succès.')).toBeNull();
    fireEvent.change(screen.getByTestId('champ-buts_saison'), { target: { value: '13' } });
    fireEvent.click(screen.getByTestId('btn-retour-vue-module'));
    expect(screen.getByTestId('modal-protection-saisie')).toBeTruthy();
    fireEvent.click(screen.getByTestId('btn-enregistrer-quitter'));
    expect(await screen.findByText('Modifications enregistrées.')).toBeTruthy();
    const [fiche] = await db.tableFiches('joueurs_quorvane').toArray();
    expect(fiche.version_enregistrement).toBe(2);
    expect(fiche.buts_saison).toBe(13);
    expect((await lireJournal()).map((e) => e.utilisateur + ' ' + e.action)).toEqual([
      'kossi CREATION',
      'kossi MODIFICATION',
    ]);
  });

  it('gère le retour : ferme la confirmation, puis la fiche, puis laisse faire le shell', async () => {
    await enregistrerFiche('joueurs_quorvane', { code_joueur: 'JOU-1', nom_surnom: 'Zoé' }, 'x');
    afficher('gestionnaire');
    fireEvent.click(await screen.findByText('Ouvrir'));
    fireEvent.click(screen.getByTestId('supprimer-fiche-module1'));
    expect(screen.getByText("cette fiche (Joueur de l'équipe)")).toBeTruthy();
    const retour = () => {
      let ferme = false;
      act(() => {
        ferme = pile.fermerDessus();
      });
      return ferme;
    };
    expect(retour()).toBe(true);
    expect(screen.queryByTestId('confirmer-suppression')).toBeNull();
    expect(retour()).toBe(true);
    expect(screen.getByTestId('liste-module1')).toBeTruthy();
    expect(retour()).toBe(false);
  });

  it('ne montre aucune commande d’écriture au lecteur', async () => {
    await enregistrerFiche('joueurs_quorvane', { code_joueur: 'JOU-1', nom_surnom: 'Zoé' }, 'x');
    afficher('lecteur');
    await waitFor(() =>
      expect(screen.getByTestId('compte-module1').textContent).toBe('1 élément · Lecture seule'),
    );
    expect(screen.queryByTestId('ajouter-module1')).toBeNull();
    expect(screen.queryByTestId('modifier-ligne-module1')).toBeNull();
    expect(screen.queryByTestId('csv-import-module1')).toBeNull();
    fireEvent.click(screen.getByText('Ouvrir'));
    expect(screen.queryByTestId('modifier-fiche-module1')).toBeNull();
    expect(screen.queryByTestId('supprimer-fiche-module1')).toBeNull();
  });
});

describe('indicateurs à l’ouverture', () => {
  it('montre ceux de l’index avant la lecture entière, puis ceux de la liste affichée', async () => {
    for (const [nom, statut, formation] of [
      ['Awa', 'Titulaire apte', false],
      ['Bella', 'Titulaire apte', false],
      ['Chris', 'Capitaine', false],
      ['Dada', 'Titulaire apte', true],
    ] as const) {
      await enregistrerFiche('joueurs_quorvane', { nom_surnom: nom, statut }, 'x', formation);
    }
    let finirLecture: (() => void) | null = null;
    const source: SourceFiches = {
      ...sourceLocale,
      // The whole read waits until the test lets it finish.
      lire: (module, modeFormation) =>
        new Promise((ok) => {
          finirLecture = () => void sourceLocale.lire(module, modeFormation).then(ok);
        }),
    };
    render(
      <FournisseurApplication
        valeur={{ ...VALEUR_PAR_DEFAUT, permissions: permissionsRole('proprietaire') }}
      >
        <EcranModule moduleId="module1" source={source} />
      </FournisseurApplication>,
    );
    const valeurs = () =>
      [...document.querySelectorAll('.kalvor-kpi-valeur')].map((v) => v.textContent);
    await waitFor(() => expect(valeurs()).toEqual(['2', '3']));
    expect(screen.getByTestId('compte-module1').textContent).toBe('3 éléments');

    // Narrowed before the list is complete: the index cannot say, so the cards wait.
    fireEvent.change(screen.getByTestId('recherche-module1'), { target: { value: 'Chris' } });
    await waitFor(() => expect(valeurs()).toEqual(['…', '…']));
    expect(screen.getByTestId('compte-module1').textContent).toBe('Comptage des éléments…');

    // The whole read starts a frame after the stored KPIs are shown.
    await waitFor(() => expect(finirLecture).not.toBeNull());
    act(() => finirLecture?.());
    await waitFor(() => expect(valeurs()).toEqual(['0', '1']));
    fireEvent.change(screen.getByTestId('recherche-module1'), { target: { value: '' } });
    await waitFor(() => expect(valeurs()).toEqual(['2', '3']));
  });

  it('attend la liste entière quand l’index ne répond pas', async () => {
    await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Awa', statut: 'Capitaine' }, 'x');
    const source: SourceFiches = {
      ...sourceLocale,
      lireIndicateurs: () => Promise.reject(new Error('index illisible')),
    };
    render(
      <FournisseurApplication
        valeur={{ ...VALEUR_PAR_DEFAUT, permissions: permissionsRole('proprietaire') }}
      >
        <EcranModule moduleId="module1" source={source} />
      </FournisseurApplication>,
    );
    await waitFor(() =>
      expect(
        [...document.querySelectorAll('.kalvor-kpi-valeur')].map((v) => v.textContent),
      ).toEqual(['0', '1']),
    );
    expect(screen.getByTestId('compte-module1').textContent).toBe('1 élément');
    expect(screen.queryByText(/Lecture des données impossible/)).toBeNull();
  });
});

describe('saisie des nombres au clavier', () => {
  it('garde le signe moins affiché en attendant les chiffres', async () => {
    afficher('proprietaire');
    fireEvent.click(await screen.findByText('Créer le premier élément'));
    const buts = screen.getByTestId('champ-buts_saison') as HTMLInputElement;
    fireEvent.focus(buts);
    fireEvent.change(buts, { target: { value: '-' } });
    expect(buts.value).toBe('-');
    fireEvent.change(buts, { target: { value: '-3' } });
    expect(buts.value).toBe('-3');
    fireEvent.change(buts, { target: { value: '-3000' } });
    fireEvent.blur(buts);
    expect(buts.value).toBe('-3 000');
  });
});

describe('EcranModule suit le magasin pendant la saisie', () => {
  it('dit que la fiche a changé, recharge ses valeurs, et met une saisie périmée en conflit', async () => {
    const conflits: unknown[] = [];
    await enregistrerFiche(
      'joueurs_quorvane',
      {
        id: 'j1',
        code_joueur: 'J-001',
        date_arrivee: '01/09/2026',
        nom_surnom: 'Awa',
        telephone_joueur: '+242 06 111 22 33',
        poste_terrain: 'Gardien de but',
        pied_fort: 'Droitier',
        numero_maillot: 4,
        buts_saison: 2,
        statut: 'Titulaire apte',
      },
      'kossi',
    );
    render(
      <FournisseurApplication
        valeur={{
          ...VALEUR_PAR_DEFAUT,
          session: { id: 'c1', identifiant: 'kossi', nom_complet: 'Kossi', role: 'proprietaire' },
          permissions: permissionsRole('proprietaire'),
          ajouterConflits: (liste) => conflits.push(...liste),
        }}
      >
        <EcranModule moduleId="module1" />
      </FournisseurApplication>,
    );
    fireEvent.click((await screen.findAllByTestId('modifier-ligne-module1'))[0]);
    fireEvent.change(screen.getByTestId('champ-observations'), { target: { value: 'Note' } });
    // A phone's change applied by the sharing cycle, under the open form.
    await act(async () => {
      await enregistrerFiche('joueurs_quorvane', { id: 'j1', buts_saison: 5 }, 'gest1');
    });
    await waitFor(() =>
      expect(screen.getByTestId('avis-fiche-modifiee').textContent).toContain(
        'Cette fiche a été modifiée par gest1 pendant votre saisie.',
      ),
    );
    fireEvent.click(screen.getByTestId('btn-recharger-fiche'));
    await waitFor(() => expect(screen.queryByTestId('avis-fiche-modifiee')).toBeNull());
    expect((screen.getByTestId('champ-buts_saison') as HTMLInputElement).value).toBe('5');

    // Changed again, and this time saved over without reloading: set aside.
    fireEvent.change(screen.getByTestId('champ-observations'), { target: { value: 'Note' } });
    await act(async () => {
      await enregistrerFiche('joueurs_quorvane', { id: 'j1', buts_saison: 6 }, 'gest1');
    });
    await screen.findByTestId('avis-fiche-modifiee');
    fireEvent.click(screen.getByTestId('bouton-enregistrer'));
    await waitFor(() => expect(conflits).toHaveLength(1));
    expect(conflits[0]).toMatchObject({
      id: 'j1',
      origine: 'Appareil maître',
      local: { observations: 'Note', version_enregistrement: 2 },
      distant: { buts_saison: 6, version_enregistrement: 3 },
    });
    const stockee = await db.tableFiches('joueurs_quorvane').get('j1');
    expect(stockee).toMatchObject({ buts_saison: 6, version_enregistrement: 3 });
    expect(stockee?.observations).toBeUndefined();
    await screen.findByTestId('liste-module1');
  });

  it('ne dit rien quand seule la version a bougé, et enregistre par-dessus', async () => {
    const fiche = await enregistrerFiche(
      'joueurs_quorvane',
      {
        id: 'j2',
        code_joueur: 'J-002',
        date_arrivee: '01/09/2026',
        nom_surnom: 'Binta',
        telephone_joueur: '+242 06 111 22 34',
        poste_terrain: 'Gardien de but',
        pied_fort: 'Droitier',
        numero_maillot: 5,
        buts_saison: 1,
        statut: 'Titulaire apte',
      },
      'kossi',
    );
    render(
      <FournisseurApplication
        valeur={{
          ...VALEUR_PAR_DEFAUT,
          session: { id: 'c1', identifiant: 'kossi', nom_complet: 'Kossi', role: 'proprietaire' },
          permissions: permissionsRole('proprietaire'),
        }}
      >
        <EcranModule moduleId="module1" />
      </FournisseurApplication>,
    );
    fireEvent.click((await screen.findAllByTestId('modifier-ligne-module1'))[0]);
    // The store raised the version past a phone's write it set aside.
    await act(async () => {
      await db.tableFiches('joueurs_quorvane').put({ ...fiche, version_enregistrement: 4 });
    });
    await waitFor(() =>
      expect(screen.getByTestId('module-module1').getAttribute('data-version-base')).toBe('4'),
    );
    fireEvent.change(screen.getByTestId('champ-observations'), { target: { value: 'Note' } });
    fireEvent.click(screen.getByTestId('bouton-enregistrer'));
    await waitFor(async () =>
      expect(await db.tableFiches('joueurs_quorvane').get('j2')).toMatchObject({
        observations: 'Note',
        version_enregistrement: 5,
      }),
    );
    expect(screen.queryByTestId('avis-fiche-modifiee')).toBeNull();
  });
});
