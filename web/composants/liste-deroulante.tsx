// A list box whose closed value the page draws itself. A closed native select
// shows its choice on one line and cuts it at its edge, so on a narrow phone
// a long role, country or account name could only be read in the picker. The
// native select stays where it is, its own text made transparent, so the
// picker, the keyboard, forms and assistive technology work as before; the
// drawn value wraps over it and lets every press through.
import {
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type ReactElement,
  type SelectHTMLAttributes,
} from 'react';
import './liste-deroulante.css';

function libelleChoisi(liste: HTMLSelectElement | null): string {
  return liste?.selectedOptions[0]?.textContent ?? '';
}

export function ListeDeroulante({
  className,
  onChange,
  ...proprietes
}: SelectHTMLAttributes<HTMLSelectElement>): ReactElement {
  const liste = useRef<HTMLSelectElement>(null);
  const [libelle, setLibelle] = useState('');
  // The chosen option may change from outside (a controlled value, options
  // arriving later): the drawn text follows the element after each render.
  const { value, children } = proprietes;
  useLayoutEffect(() => {
    const lu = libelleChoisi(liste.current);
    if (lu !== libelle) setLibelle(lu);
  }, [libelle, value, children]);
  return (
    <span className="kalvor-liste">
      <select
        ref={liste}
        {...proprietes}
        className={className ? `${className} kalvor-liste-native` : 'kalvor-liste-native'}
        onChange={(e: ChangeEvent<HTMLSelectElement>) => {
          setLibelle(libelleChoisi(e.currentTarget));
          onChange?.(e);
        }}
      />
      <span className="kalvor-liste-valeur" aria-hidden="true">
        {libelle}
      </span>
    </span>
  );
}
