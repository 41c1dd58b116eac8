import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FournisseurApplication, VALEUR_PAR_DEFAUT } from '../../composants';
import type {
  ManifesteMaj,
  ProgressionInstallation,
  ResultatInstallation,
  ResultatVerificationMaj,
} from '../../mises-a-jour';
import { EcranMisesAJour, texteProgression } from './ecran-mises-a-jour';

const flux = vi.hoisted(() => ({
  verifier: vi.fn<(version: string, paquet: string) => Promise<ResultatVerificationMaj>>(),
  installer:
    vi.fn<
      (
        m: ManifesteMaj,
        utilisateur: string,
        progression: (p: ProgressionInstallation) => void,
      ) => Promise<ResultatInstallation>
    >(),
}));

vi.mock('../../mises-a-jour', async (original) => ({
  ...(await original<typeof import('../../mises-a-jour')>()),
  verifierMiseAJourAppareil: flux.verifier,
  installerMiseAJourAppareil: flux.installer,
}));

const MANIFESTE: ManifesteMaj = {
  ok: true,
  message: '',
  latest_version: '2.2.0',
  sha256_binaire: 'AB'.repeat(32),
  size_bytes: 5 * 1048576 + 300000,
};

function differe<T>(): { promesse: Promise<T>; resoudre(v: T): void } {
  let resoudre!: (v: T) => void;
  const promesse = new Promise<T>((ok) => (resoudre = ok));
  return { promesse, resoudre };
}

const signalerVerificationMaj = vi.fn();

function afficher(): void {
  render(
    <FournisseurApplication valeur={{ ...VALEUR_PAR_DEFAUT, signalerVerificationMaj }}>
      <EcranMisesAJour />
    </FournisseurApplication>,
  );
}

const bouton = (id: string) => screen.getByTestId(id) as HTMLButtonElement;

beforeEach(() => {
  localStorage.clear();
  flux.verifier.mockReset();
  flux.installer.mockReset();
  signalerVerificationMaj.mockReset();
});
afterEach(cleanup);

describe('texte de progression', () => {
  it.each([
    [{ pourcentage: 2, recuMo: 0, totalMo: null, etape: 'Sauvegarde…' }, 'Sauvegarde… 2 %'],
    [{ pourcentage: 40, recuMo: 1.5, totalMo: null, etape: 'Reçu' }, 'Reçu 40 % (1.5 Mo)'],
    [{ pourcentage: 50, recuMo: 2, totalMo: 4, etape: 'Reçu' }, 'Reçu 50 % (2 Mo / 4 Mo)'],
  ])('%j', (p, texte) => {
    expect(texteProgression(p)).toBe(texte);
  });
});

describe('écran Mises à jour', () => {
  it('keeps the check and the installation apart, and Retry installs again once a version is kept', async () => {
    flux.verifier.mockResolvedValue({
      ok: true,
      miseAJourDisponible: true,
      message: 'Nouvelle version 2.2.0 disponible et vérifiée.',
      manifeste: MANIFESTE,
    });
    afficher();
    expect(screen.getByTestId('maj-derniere-verification').textContent).toBe(
      ' · 100 % hors ligne par défaut',
    );
    await act(async () => fireEvent.click(bouton('btn-verifier-mises-a-jour')));
    expect(signalerVerificationMaj).toHaveBeenCalledOnce();
    expect(screen.getByTestId('maj-empreinte').textContent).toBe(
      `Empreinte vérifiée : ${'ab'.repeat(8)}… · Taille : 5,3 Mo`,
    );

    const installation = differe<ResultatInstallation>();
    flux.installer.mockImplementation((_m, _u, progression) => {
      progression({ pourcentage: 1, recuMo: 0, totalMo: null, etape: 'Sauvegarde…' });
      return installation.promesse;
    });
    await act(async () => fireEvent.click(bouton('btn-installer-maj')));
    expect(bouton('btn-installer-maj').textContent).toBe('Téléchargement sécurisé…');
    expect(bouton('btn-verifier-mises-a-jour').disabled).toBe(true);
    // The 8 px bar never shows less than 2 %.
    const barre = screen.getByTestId('barre-progression-maj').querySelector('.kalvor-maj-barre');
    expect((barre as HTMLElement).style.width).toBe('2%');
    fireEvent.click(bouton('btn-verifier-mises-a-jour'));
    expect(flux.verifier).toHaveBeenCalledOnce();

    await act(async () => installation.resoudre({ ok: false, message: 'Téléchargement coupé.' }));
    expect(screen.getByTestId('erreur-maj').textContent).toContain('Téléchargement coupé.');
    expect(screen.queryByTestId('barre-progression-maj')).toBeNull();
    flux.installer.mockResolvedValue({ ok: true, message: 'Installeur ouvert.' });
    await act(async () => fireEvent.click(bouton('btn-reessayer-maj')));
    expect(flux.installer).toHaveBeenCalledTimes(2);
    expect(flux.verifier).toHaveBeenCalledOnce();
    expect(screen.getByTestId('statut-verification-maj').textContent).toBe('Installeur ouvert.');
    expect(screen.queryByTestId('erreur-maj')).toBeNull();
  });

  it('shows a failed check in the error box and Retry checks again', async () => {
    flux.verifier.mockResolvedValue({
      ok: false,
      miseAJourDisponible: false,
      message: 'Connexion Internet indisponible pour le moment.',
    });
    afficher();
    await act(async () => fireEvent.click(bouton('btn-verifier-mises-a-jour')));
    expect(screen.queryByTestId('statut-verification-maj')).toBeNull();
    expect(screen.getByTestId('erreur-maj').textContent).toContain('Connexion Internet');
    await act(async () => fireEvent.click(bouton('btn-reessayer-maj')));
    expect(flux.verifier).toHaveBeenCalledTimes(2);
    expect(flux.installer).not.toHaveBeenCalled();
  });
});
