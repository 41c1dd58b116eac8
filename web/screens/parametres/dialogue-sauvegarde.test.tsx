import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chiffrerSauvegarde, texteEnveloppe } from '../../backup';
import { creerPileFermeture, FournisseurFermeture } from '../../composants';
import { viderBaseEssai } from '../../core/base-essai.fixture';
import { STRUCTURE_DEFAUT } from '../../types';
import {
  DialogueSauvegarde,
  MESSAGE_PHRASES_DIFFERENTES,
  type ProprietesDialogueSauvegarde,
} from './dialogue-sauvegarde';

afterEach(cleanup);
beforeEach(viderBaseEssai);

function monter(p: Partial<ProprietesDialogueSauvegarde>) {
  const pile = creerPileFermeture();
  const surFermer = vi.fn();
  const surTermine = vi.fn();
  render(
    <FournisseurFermeture pile={pile}>
      <DialogueSauvegarde
        mode="import"
        structure={STRUCTURE_DEFAUT}
        utilisateur="chef"
        surFermer={surFermer}
        surTermine={surTermine}
        {...p}
      />
    </FournisseurFermeture>,
  );
  const saisir = (phrase: string, champ = 'input-phrase-sauvegarde') =>
    fireEvent.change(screen.getByTestId(champ), { target: { value: phrase } });
  return { pile, surFermer, surTermine, saisir };
}

describe('dialogue de sauvegarde', () => {
  it.each([
    ['export', 'Exporter une sauvegarde chiffrée', 'Chiffrer et enregistrer'],
    ['import', 'Restaurer une sauvegarde chiffrée', 'Déchiffrer et restaurer'],
  ] as const)(
    'refuses 5 characters in %s mode, and typing clears the error',
    (mode, titre, bouton) => {
      const { saisir, surTermine } = monter({ mode });
      expect(screen.getByRole('heading').textContent).toBe(titre);
      expect(screen.getByTestId('confirmer-sauvegarde').textContent).toBe(bouton);
      saisir('cinq5');
      if (mode === 'export') saisir('cinq5', 'input-phrase-confirmation');
      fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
      expect(screen.getByRole('alert').textContent).toBe(
        'La phrase secrète doit contenir au moins 6 caractères.',
      );
      saisir('cinq56');
      expect(screen.queryByRole('alert')).toBeNull();
      expect(surTermine).not.toHaveBeenCalled();
    },
  );

  it('asks for the export phrase twice and exports nothing until both agree', async () => {
    const { saisir, surTermine } = monter({ mode: 'export' });
    expect(screen.queryByLabelText('Confirmer la phrase secrète *')).not.toBeNull();
    expect(screen.queryByTestId('avertissement-restauration')).toBeNull();
    saisir('phrase du club');
    for (const confirmation of ['', 'phrase du clu', 'Phrase du club']) {
      saisir(confirmation, 'input-phrase-confirmation');
      fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
      expect(screen.getByRole('alert').textContent).toBe(MESSAGE_PHRASES_DIFFERENTES);
      expect(screen.queryByRole('status')).toBeNull();
      expect(surTermine).not.toHaveBeenCalled();
    }
    saisir('phrase du club', 'input-phrase-confirmation');
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Chiffrement en cours…');
    // The export's work ends before the test does.
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull(), { timeout: 20000 });
  });

  it('takes the focus on opening and gives it back to its opener on closing', () => {
    const ouvreur = document.createElement('button');
    document.body.append(ouvreur);
    ouvreur.focus();
    monter({ mode: 'export' });
    expect(document.activeElement).toBe(screen.getByTestId('input-phrase-sauvegarde'));
    cleanup();
    expect(document.activeElement).toBe(ouvreur);
    ouvreur.remove();
  });

  it('keeps Tab and Shift+Tab inside the dialog', () => {
    monter({ mode: 'export' });
    const phrase = screen.getByTestId('input-phrase-sauvegarde');
    const envoyer = screen.getByTestId('confirmer-sauvegarde');
    envoyer.focus();
    fireEvent.keyDown(envoyer, { key: 'Tab' });
    expect(document.activeElement).toBe(phrase);
    fireEvent.keyDown(phrase, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(envoyer);
    // Inside the dialog, Tab is left to the browser.
    const confirmation = screen.getByTestId('input-phrase-confirmation');
    confirmation.focus();
    expect(fireEvent.keyDown(confirmation, { key: 'Tab' })).toBe(true);
  });

  it('asks for the phrase once to restore, after saying what a restore replaces', () => {
    monter({ mode: 'import' });
    expect(screen.queryByTestId('input-phrase-confirmation')).toBeNull();
    expect(screen.getByTestId('avertissement-restauration').textContent).toBe(
      'Attention : les fiches actuelles de chaque module contenu dans ce fichier seront remplacées par celles de la sauvegarde.',
    );
  });

  it('keeps the dialog open on a wrong phrase, disables submit while working, and Escape and Back close it', async () => {
    const enveloppe = await chiffrerSauvegarde({ application: 'x' }, 'bonne phrase', 1000);
    const { saisir, surTermine, surFermer, pile } = monter({
      fichier: texteEnveloppe(enveloppe),
    });
    saisir('mauvaise phrase');
    fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
    expect((screen.getByTestId('confirmer-sauvegarde') as HTMLButtonElement).disabled).toBe(true);
    const echap = () =>
      fireEvent.keyDown(screen.getByTestId('input-phrase-sauvegarde'), { key: 'Escape' });
    echap();
    expect(surFermer).not.toHaveBeenCalled();
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe(
        'Phrase secrète incorrecte ou fichier de sauvegarde invalide.',
      ),
    );
    expect((screen.getByTestId('confirmer-sauvegarde') as HTMLButtonElement).disabled).toBe(false);
    expect(surTermine).not.toHaveBeenCalled();
    echap();
    expect(surFermer).toHaveBeenCalledOnce();
    act(() => void pile.fermerDessus());
    expect(surFermer).toHaveBeenCalledTimes(2);
  });

  it('hands the restore outcome with its counts and identity to the screen', async () => {
    const contenu = {
      application: 'com.kalvor.quorvane',
      structure: { nomOrganisme: 'AS Plateau' },
      joueurs_quorvane: [],
    };
    const enveloppe = await chiffrerSauvegarde(contenu, 'bonne phrase', 1000);
    const { saisir, surTermine } = monter({ fichier: texteEnveloppe(enveloppe) });
    saisir('bonne phrase');
    fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
    await waitFor(() => expect(surTermine).toHaveBeenCalledOnce());
    expect(surTermine.mock.calls[0][0]).toMatchObject({
      ok: true,
      message: 'Sauvegarde restaurée : 1 module(s), 0 fiche(s).',
      structure: { nomOrganisme: 'AS Plateau' },
    });
  });
});
