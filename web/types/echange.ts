// A record changed on two devices from the same version: what the conflict
// dialog shows and what the shell's conflict queue holds. The exchange
// logic produces these; the shell and the screens only pass them along.
export type SourceConflit = 'wifi' | 'paquet';

export interface ConflitSync {
  table: string;
  id: string;
  local: Record<string, unknown>;
  distant: Record<string, unknown>;
  source: SourceConflit;
  /**
   * Who made the write the store set aside: a phone's device label or user,
   * "Appareil maître" for the owner's own form, a package.
   */
  origine?: string;
  /** The side that is a deletion, not a record (it then holds the envelope only). */
  supprimee?: 'local' | 'distant';
}
