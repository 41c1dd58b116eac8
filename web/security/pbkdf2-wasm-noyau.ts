// Drives one instance of the PBKDF2 WebAssembly module. The iterations run
// inside the module in slices; between slices the caller may yield so a page
// keeps painting its busy state. Shared by the page and the workers.

export interface ExportsPbkdf2 {
  memory: WebAssembly.Memory;
  adresse_secret(): number;
  adresse_sel(): number;
  adresse_sortie(): number;
  max_secret(): number;
  max_sel(): number;
  preparer(n: number): void;
  commencer_bloc(nSel: number, indice: number): void;
  iterer(n: number): void;
  terminer_bloc(): void;
}

const OCTETS_BLOC = 32;

export interface OptionsDerivationWasm {
  /** Iterations run per call into the module. */
  tranche?: number;
  /** Called between slices; its promise is awaited (a yield to the event loop). */
  pause?: (faites: number, total: number) => Promise<void> | void;
}

/** Whether the module's buffers can hold these inputs. */
export function entreesAdmises(e: ExportsPbkdf2, secret: Uint8Array, sel: Uint8Array): boolean {
  return secret.length <= e.max_secret() && sel.length <= e.max_sel();
}

export async function deriverAvecInstance(
  e: ExportsPbkdf2,
  secret: Uint8Array,
  sel: Uint8Array,
  iterations: number,
  bits: number,
  options: OptionsDerivationWasm = {},
): Promise<Uint8Array> {
  if (!Number.isInteger(iterations) || iterations < 1) throw new Error('Itérations invalides.');
  if (!entreesAdmises(e, secret, sel)) throw new Error('Secret ou sel trop long.');
  const longueur = Math.ceil(bits / 8);
  const tranche = Math.max(1, options.tranche ?? iterations);
  const blocs = Math.ceil(longueur / OCTETS_BLOC);
  new Uint8Array(e.memory.buffer, e.adresse_secret(), secret.length).set(secret);
  e.preparer(secret.length);
  const sortie = new Uint8Array(longueur);
  const total = blocs * iterations;
  for (let b = 1; b <= blocs; b++) {
    new Uint8Array(e.memory.buffer, e.adresse_sel(), sel.length).set(sel);
    e.commencer_bloc(sel.length, b);
    let faites = 1;
    while (faites < iterations) {
      const n = Math.min(tranche, iterations - faites);
      e.iterer(n);
      faites += n;
      if (options.pause && faites < iterations)
        await options.pause((b - 1) * iterations + faites, total);
    }
    e.terminer_bloc();
    const bloc = new Uint8Array(e.memory.buffer, e.adresse_sortie(), OCTETS_BLOC);
    const debut = (b - 1) * OCTETS_BLOC;
    sortie.set(bloc.subarray(0, Math.min(OCTETS_BLOC, longueur - debut)), debut);
  }
  // The module's buffers still hold the secret: clear them before the instance is dropped.
  new Uint8Array(e.memory.buffer, e.adresse_secret(), secret.length).fill(0);
  return sortie;
}
