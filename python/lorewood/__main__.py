"""``python -m lorewood``: the command line."""

from lorewood.cli import main

if __name__ == "__main__":
    main()
