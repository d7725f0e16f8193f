"""Embedding functions for ``GraphIndex.embed`` and recall's query vectors.

    from lorewood.embeddings import SentenceTransformerEmbedder

    embedder = SentenceTransformerEmbedder("/models/all-MiniLM-L6-v2")
    index.embed(embedder, embedder.model_name)
    hits = index.recall(
        question, query_vector=embedder.embed_query(question), vector_model=embedder.model_name
    )

The adapter needs the optional dependency sentence-transformers
(``pip install lorewood[embeddings]``) and a model that is already on this
machine: a directory holding a sentence-transformers model, or a name in the
local Hugging Face cache. Nothing is downloaded. Any other callable that maps a
list of texts to a list of vectors serves ``embed`` as well.
"""

from __future__ import annotations

from collections.abc import Sequence

__all__ = ["SentenceTransformerEmbedder"]


class SentenceTransformerEmbedder:
    """Texts to unit-length vectors with a local sentence-transformers model."""

    def __init__(
        self,
        model: str,
        *,
        model_name: str | None = None,
        device: str = "cpu",
        batch_size: int = 32,
    ) -> None:
        try:
            from sentence_transformers import SentenceTransformer
        except ImportError as error:  # the optional dependency is missing
            raise ImportError(
                "SentenceTransformerEmbedder needs sentence-transformers: "
                "pip install lorewood[embeddings]"
            ) from error
        self._model = SentenceTransformer(model, device=device, local_files_only=True)
        self._batch_size = batch_size
        #: The name to store vectors under (``vector_model`` of recall).
        self.model_name = model_name or model

    def __call__(self, texts: Sequence[str]) -> list[list[float]]:
        vectors = self._model.encode(
            list(texts),
            batch_size=self._batch_size,
            normalize_embeddings=True,
            convert_to_numpy=True,
            show_progress_bar=False,
        )
        return vectors.tolist()

    def embed_query(self, question: str) -> list[float]:
        """The vector of one question, for ``recall(query_vector=...)``."""
        return self([question])[0]
