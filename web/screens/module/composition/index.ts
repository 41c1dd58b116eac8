// The line-up of a match, shown under its record sheet.
import type { DefinitionModule } from '../../../core';

export { EditeurComposition } from './editeur-composition';

/** Modules whose records have a tactical scheme get a line-up. */
export function aUneComposition(module: DefinitionModule): boolean {
  return module.champs.some((c) => c.cle === 'schema_tactique');
}
