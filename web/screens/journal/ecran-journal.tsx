// The journal screen: the 80 newest entries as read when the screen opens,
// the check of the whole chain, a digest copied from its cell, and the
// journal on A4 paper in landscape.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { BoutonsDocument, copierPressePapiers, Icone, useSession } from '../../composants';
import type { EntreeJournal } from '../../core';
import { nomFichierJournal, type Orientation } from '../../documents';
import {
  documentJournal,
  DUREE_MARQUE_COPIE_MS,
  empreinteCourte,
  enteteHorodatageLocal,
  infobulleEmpreinte,
  lignesJournalLisibles,
  lireJournalEcran,
  texteResultatVerification,
  verifierJournal,
  type LigneJournal,
} from '../../security';
import './journal.css';
import { texteErreur } from '../../commun';

export function EcranJournal(): ReactElement {
  const { structure } = useSession();
  const [lignes, setLignes] = useState<LigneJournal[]>([]);
  const entrees = useMemo(() => lignes.map((l) => l.entree), [lignes]);
  const [resultat, setResultat] = useState('');
  const [message, setMessage] = useState('');
  const [verification, setVerification] = useState(false);
  const [copie, setCopie] = useState<string | null>(null);
  const minuterie = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // A snapshot taken at opening: the table does not follow later appends.
  useEffect(() => {
    let annule = false;
    void lireJournalEcran()
      .then((lues) => lignesJournalLisibles(lues))
      .then((lues) => {
        if (!annule) setLignes(lues);
      });
    return () => {
      annule = true;
      clearTimeout(minuterie.current);
    };
  }, []);

  const verifier = async (): Promise<void> => {
    setVerification(true);
    try {
      setResultat(texteResultatVerification(await verifierJournal()));
    } catch (erreur) {
      setResultat(`Vérification impossible : ${texteErreur(erreur)}`);
    } finally {
      setVerification(false);
    }
  };

  const copier = async (e: EntreeJournal): Promise<void> => {
    if (!(await copierPressePapiers(e.hash_courant))) return;
    clearTimeout(minuterie.current);
    setCopie(e.id);
    minuterie.current = setTimeout(() => setCopie(null), DUREE_MARQUE_COPIE_MS);
  };

  const construireDocument = useCallback(
    (o: Orientation) => ({
      ...documentJournal({
        entrees,
        lisibles: lignes,
        structure,
        resultatVerification: resultat || null,
      }),
      orientation: o,
    }),
    [entrees, lignes, structure, resultat],
  );

  const vide = entrees.length === 0;
  return (
    <section className="kalvor-ecran kalvor-journal kalvor-carte" data-testid="ecran-journal">
      <h1 className="kalvor-journal-titre">Journal d'audit SHA-256</h1>
      <div className="kalvor-journal-barre">
        <BoutonsDocument
          suffixe="journal"
          construire={construireDocument}
          orientation="landscape"
          nomFichier={nomFichierJournal}
          desactive={vide}
          surMessage={setMessage}
        />
        <button
          type="button"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid="btn-verifier-journal"
          disabled={verification}
          onClick={() => void verifier()}
        >
          Vérifier l'intégrité SHA-256
        </button>
      </div>
      <p className="kalvor-journal-resultat" data-testid="resultat-journal" role="status">
        {resultat}
      </p>
      {message && <p className="kalvor-muted">{message}</p>}
      <div className="kalvor-table-cadre">
        <table className="kalvor-table-liste kalvor-journal-table" data-testid="table-journal">
          <thead>
            <tr>
              <th>{enteteHorodatageLocal()}</th>
              <th>Utilisateur</th>
              <th>Action</th>
              <th>Cible</th>
              <th className="kalvor-journal-empreinte">Empreinte</th>
            </tr>
          </thead>
          <tbody>
            {lignes.map(({ entree: e, horodatage, utilisateur, cible }) => (
              <tr key={e.id}>
                <td className="kalvor-journal-horodatage">{horodatage}</td>
                <td data-libelle="Utilisateur">{utilisateur}</td>
                <td data-libelle="Action">{e.action}</td>
                <td data-libelle="Cible" title={e.cible}>
                  {cible}
                </td>
                <td className="kalvor-journal-empreinte">
                  <button
                    type="button"
                    className="kalvor-btn kalvor-btn-compact"
                    data-testid="btn-copier-hash-journal"
                    title={infobulleEmpreinte(e.hash_courant)}
                    onClick={() => void copier(e)}
                  >
                    {empreinteCourte(e.hash_courant)}
                    {copie === e.id ? <span>Copié</span> : <Icone nom="copier" taille={16} />}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
