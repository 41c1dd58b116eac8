// Place of the sync-package buttons under the account table. The
// local-network sharing work provides them; until it lands, nothing is shown.
import type { ReactElement } from 'react';

export function ActionsPaquetsSync(): ReactElement | null {
  return null;
}
