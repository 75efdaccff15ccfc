# Gives every heading of a Markdown page below the title the id a Markdown viewer gives
# it (lower case, punctuation dropped, spaces as hyphens), so that the page's own links
# (#limits) lead to the same places in the API reference. Used by docs/Doxyfile.in.
/^#{2,6} /{
  h
  s/^#+ +//
  s/.*/\L&/
  s/[^a-z0-9 _-]//g
  s/ /-/g
  x
  G
  s/\n(.*)$/ {#\1}/
}
