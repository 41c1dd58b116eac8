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
}
