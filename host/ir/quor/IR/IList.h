#ifndef QUOR_IR_ILIST_H
#define QUOR_IR_ILIST_H

#include <cassert>
#include <cstddef>
#include <iterator>

namespace quor {

template <class T, class ParentT> class IList;

/// The links of an object that lives in an IList: its neighbours and the
/// object that owns the list.
template <class T, class ParentT> class IListNode {
public:
  T *getPrevNode() const { return prevNode; }
  T *getNextNode() const { return nextNode; }

protected:
  IListNode() = default;
  IListNode(const IListNode &) = delete;
  IListNode &operator=(const IListNode &) = delete;

  ParentT *getListParent() const { return parentNode; }

private:
  friend class IList<T, ParentT>;
  T *prevNode = nullptr;
  T *nextNode = nullptr;
  ParentT *parentNode = nullptr;
};

/// An intrusive doubly-linked list that does not own its nodes; inserting a
/// node records the list's parent in it. Its size is kept.
template <class T, class ParentT> class IList {
  using Node = IListNode<T, ParentT>;

public:
  template <class U> class Iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = U;
    using difference_type = std::ptrdiff_t;
    using pointer = U *;
    using reference = U &;

    Iterator() = default;
    Iterator(U *node, const IList *list) : node(node), list(list) {}
    template <class V>
    Iterator(const Iterator<V> &other) : node(other.getNodePtr()), list(other.getList()) {}

    U &operator*() const { return *node; }
    U *operator->() const { return node; }
    U *getNodePtr() const { return node; }
    const IList *getList() const { return list; }

    Iterator &operator++() {
      node = static_cast<const Node *>(node)->nextNode;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    Iterator &operator--() {
      node = node ? static_cast<const Node *>(node)->prevNode : list->tail;
      return *this;
    }
    Iterator operator--(int) {
      Iterator old = *this;
      --*this;
      return old;
    }
    bool operator==(const Iterator &other) const { return node == other.node; }
    bool operator!=(const Iterator &other) const { return node != other.node; }

  private:
    U *node = nullptr;
    const IList *list = nullptr;
  };

  using iterator = Iterator<T>;
  using const_iterator = Iterator<const T>;
  using reverse_iterator = std::reverse_iterator<iterator>;

  explicit IList(ParentT *parent) : parent(parent) {}
  IList(const IList &) = delete;
  IList &operator=(const IList &) = delete;

  iterator begin() const { return iterator(head, this); }
  iterator end() const { return iterator(nullptr, this); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  bool empty() const { return head == nullptr; }
  size_t size() const { return count; }
  T &front() const {
    assert(head && "front() of an empty list");
    return *head;
  }
  T &back() const {
    assert(tail && "back() of an empty list");
    return *tail;
  }

  void push_back(T *node) { insert(end(), node); }
  void push_front(T *node) { insert(begin(), node); }

  /// Inserts `node`, which must not be in a list, before `pos`.
  iterator insert(iterator pos, T *node) {
    Node *n = node;
    assert(!n->parentNode && !n->prevNode && !n->nextNode && "node is already in a list");
    T *next = pos.getNodePtr();
    T *prev = next ? static_cast<Node *>(next)->prevNode : tail;
    n->prevNode = prev;
    n->nextNode = next;
    n->parentNode = parent;
    if (prev)
      static_cast<Node *>(prev)->nextNode = node;
    else
      head = node;
    if (next)
      static_cast<Node *>(next)->prevNode = node;
    else
      tail = node;
    ++count;
    return iterator(node, this);
  }

  /// Unlinks `node` from this list without destroying it.
  void remove(T *node) {
    Node *n = node;
    assert(n->parentNode == parent && "node is not in this list");
    if (n->prevNode)
      static_cast<Node *>(n->prevNode)->nextNode = n->nextNode;
    else
      head = n->nextNode;
    if (n->nextNode)
      static_cast<Node *>(n->nextNode)->prevNode = n->prevNode;
    else
      tail = n->prevNode;
    n->prevNode = n->nextNode = nullptr;
    n->parentNode = nullptr;
    --count;
  }

  /// Moves every node of `other` to the end of this list.
  void splice(IList &other) {
    while (!other.empty()) {
      T *node = other.head;
      other.remove(node);
      push_back(node);
    }
  }

  /// Unlinks every node and returns the first; the nodes keep their links
  /// to each other (getNextNode) but no longer have a parent.
  T *releaseAll() {
    T *first = head;
    for (T *node = head; node; node = static_cast<Node *>(node)->nextNode)
      static_cast<Node *>(node)->parentNode = nullptr;
    head = tail = nullptr;
    count = 0;
    return first;
  }

  ParentT *getParent() const { return parent; }

private:
  T *head = nullptr;
  T *tail = nullptr;
  size_t count = 0;
  ParentT *parent;
};

} // namespace quor

#endif
